// tty.hpp over the fake terminal (fake_terminal.hpp).
#include "common/platform/tty.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tests/fake_terminal/fake_terminal.hpp"

namespace fake {

// The single instance is built on the first call and shared by everything in both namespaces here,
// so state set through the returned reference lasts until reset().
Terminal& terminal() {
    static Terminal t;
    return t;
}

void reset() { terminal() = Terminal{}; }

// Records the bytes unchanged, then follows them to keep a 1-based cursor position. A control
// sequence it does not handle is recorded but moves nothing.
void show(std::string_view bytes) {
    Terminal& t = terminal();
    t.written += bytes;
    // On the last row the cursor stays put, as on a screen that scrolls. The column is kept.
    auto line_feed = [&t] { t.cursor_row = std::min(t.cursor_row + 1, t.rows); };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            t.cursor_column = 1, t.pending_wrap = false;
        } else if (c == '\n') {
            line_feed();
        } else if (c == 0x1b && i + 1 < bytes.size() && (bytes[i + 1] == '7' || bytes[i + 1] == '8')) {
            // The restored position is clamped because a resize may have shrunk the screen since
            // the save.
            if (bytes[i + 1] == '7')
                t.saved_row = t.cursor_row, t.saved_column = t.cursor_column;
            else
                t.cursor_row = std::min(t.saved_row, t.rows),
                t.cursor_column = std::min(t.saved_column, t.columns);
            t.pending_wrap = false;
            ++i;
        } else if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
            // Nothing is remembered between calls, so a sequence cut off here is dropped; a
            // sequence has to arrive whole in one call.
            if (j == bytes.size()) break;
            std::string params(bytes.substr(i + 2, j - i - 2));
            if (bytes[j] == 'H') {
                // sscanf leaves unmatched values alone: "5" gives row 5, column 1, and empty
                // parameters give 1;1.
                int row = 1, column = 1;
                std::sscanf(params.c_str(), "%d;%d", &row, &column);
                t.cursor_row = row, t.cursor_column = column, t.pending_wrap = false;
            } else if (bytes[j] == 'B') {
                t.cursor_row = std::min(t.rows, t.cursor_row + std::max(1, std::atoi(params.c_str())));
            } else if (bytes[j] == 'C') {
                t.cursor_column =
                    std::min(t.columns, t.cursor_column + std::max(1, std::atoi(params.c_str())));
                t.pending_wrap = false;
            } else if (bytes[j] == 'n' && params == "6" && t.answers_cursor) {
                t.answer +=
                    "\x1b[" + std::to_string(t.cursor_row) + ";" + std::to_string(t.cursor_column) + "R";
            }
            i = j;
        } else if (c >= 0x20 && (c & 0xC0) != 0x80) {  // a glyph (a UTF-8 continuation is not one)
            // Wrapping is deferred. With 80 columns, the 80th glyph leaves the cursor at 80 with
            // the flag set; the next one first moves to column 1 of the following row, then
            // advances to 2.
            if (t.pending_wrap) {
                t.cursor_column = 1, t.pending_wrap = false;
                line_feed();
            }
            if (t.cursor_column < t.columns)
                ++t.cursor_column;
            else
                t.pending_wrap = true;
        }
    }
}

}  // namespace fake

namespace tty {

using fake::Input;

int open(std::string_view) {
    fake::Terminal& t = fake::terminal();
    if (!t.present) return t.open_error;
    t.open = t.raw = true;
    return 0;
}

void close() {
    fake::Terminal& t = fake::terminal();
    t.open = t.raw = false;
}

std::string type() { return fake::terminal().type; }

// A told size, left by an untold resize, hides the real one.
bool size(int& columns, int& rows) {
    const fake::Terminal& t = fake::terminal();
    if (!t.open) return false;
    columns = t.told_columns > 0 ? t.told_columns : t.columns;
    rows = t.told_rows > 0 ? t.told_rows : t.rows;
    return true;
}

bool write(std::string_view bytes) {
    fake::Terminal& t = fake::terminal();
    if (!t.open) return false;
    fake::show(bytes);
    return true;
}

// Cursor answers go out before scripted input. Events, timeouts and a hang-up all return 0, so the
// caller tells them apart through take_events() and end_code().
std::size_t read(char* buffer, std::size_t capacity, int timeout_ms) {
    fake::Terminal& t = fake::terminal();
    if (!t.open || capacity == 0) return 0;
    if (!t.answer.empty()) {
        std::size_t n = std::min(capacity, t.answer.size());
        std::memcpy(buffer, t.answer.data(), n);
        t.answer.erase(0, n);
        return n;
    }
    // The script goes on only while the program waits: a read that does not
    // wait (the break check) meets nothing, as when nobody types meanwhile.
    if (timeout_ms == 0) return 0;
    if (t.input.empty()) {
        if (timeout_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
            return 0;
        }
        // Nothing more will ever come: the terminal has hung up.
        t.end_code = 129;
        return 0;
    }
    Input& next = t.input.front();
    switch (next.kind) {
    case Input::bytes: {
        // A text longer than the buffer spans several reads: 10 bytes at capacity 4 come as 4, 4
        // and 2.
        std::size_t n = std::min(capacity, next.text.size());
        std::memcpy(buffer, next.text.data(), n);
        next.text.erase(0, n);
        if (next.text.empty()) t.input.pop_front();
        return n;
    }
    case Input::resize:
    case Input::untold:
        if (next.kind == Input::resize) {
            t.told_columns = t.told_rows = 0;
            t.events |= resize;
        } else if (t.told_columns == 0) {
            // The first untold change saves the size the program knows. Later ones keep it, so
            // size() goes on reporting the old value until a real resize clears it.
            t.told_columns = t.columns, t.told_rows = t.rows;
        }
        t.columns = next.columns, t.rows = next.rows;
        t.cursor_row = std::min(t.cursor_row + next.pulled, t.rows);
        t.cursor_column = std::min(t.cursor_column, t.columns);
        break;
    case Input::stop:
        t.events |= stop;
        // The text is held back until suspend() shows it.
        t.shell_writes = next.text;
        break;
    case Input::interrupt: t.events |= interrupt; break;
    case Input::pause: {
        // A pause can outlast a read: 100 ms with a 40 ms timeout takes reads of 40, 40 and 20,
        // and the item is removed after the third.
        int ms = timeout_ms < 0 ? next.ms : std::min(timeout_ms, next.ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        next.ms -= ms;
        if (next.ms > 0) return 0;
        break;
    }
    }
    t.input.pop_front();
    return 0;
}

// Reading clears the bits, so an event is handed over once; repeats in between merge.
unsigned take_events() {
    unsigned taken = fake::terminal().events;
    fake::terminal().events = 0;
    return taken;
}

int end_code() { return fake::terminal().end_code; }

void end_by_signal() {}

bool can_suspend() { return fake::terminal().can_suspend; }

// Without can_suspend nothing is counted and no event is raised.
void suspend(bool whole_job) {
    fake::Terminal& t = fake::terminal();
    if (!t.can_suspend) return;
    ++(whole_job ? t.typed_suspends : t.suspends);
    t.raw = false;
    // The shell's output goes through show(), so it can move the cursor just as the program's own
    // output does.
    fake::show(t.shell_writes);
    t.shell_writes.clear();
    t.raw = true;
    // Continued at once: a continue raises a resize as on POSIX.
    t.events |= resize | resume;
}

}  // namespace tty
