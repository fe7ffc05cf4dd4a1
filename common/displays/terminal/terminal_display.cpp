// The real terminal under the console. The screen model is the truth; each of
// its changes arrives here as it happens and is drawn inline, under the shell
// prompt like the output of any command, so that rows scrolling off the top go
// into the terminal's own scrollback. Screen row y stands on terminal row
// y + off, and every drawing positions the cursor explicitly: a terminal keeps
// a pending wrap after its last column, the model does not. A window under
// 80x24 gets a one-line notice instead until it is large enough again; a stop
// from outside leaves the terminal as found, and the continue draws the
// screen anew below what the shell wrote meanwhile.
//
// Sent:
//   ESC [ row ; column H   cursor to a cell
//   ESC [ K                blank to the end of the row
//   ESC [ H  ESC [ J       clear: home, blank to the end of the screen
//   ESC [ J                blank from the cursor down (never from the top left
//                          cell but for a clear: tmux takes that for a clear)
//   ESC [ n L              insert n rows at the top (a jump above a short window,
//                          rows missing after a resize)
//   ESC [ 999 B            to the bottom row (no answer to the cursor query)
//   ESC [ 6 n              where is the cursor?
//   ESC 7, ESC [ 999 C, ESC [ 999 B, ESC [ 6 n, ESC 8
//                          after a resize, beside the cursor query: the
//                          window's size, where the cursor stops at its
//                          bottom right corner (kept and brought back)
//   ESC [ ? 25 l / h       hide the cursor while a batch positions it more than
//                          once / show it
//   ESC [ ? 7 l / h        no wrap after the last column while the notice goes
//                          out / wrap again
//   CR, CR LF              column 1 of this row, of the next (instead of ESC [ H
//                          as text flows, not after the last column)
//   LF, BEL                down a row (scrolling at the bottom), bell
//   UTF-8 text             the glyphs; outside UTF-8 locales ASCII stand-ins, some
//                          of two columns ("<=", "^2", "+-"): the terminal's columns
//                          are then mapped from the model's (rows.hpp)
// ESC [ 6 n, ESC 7 / 8, ESC [ 999 B / C, ESC [ ? 7 l / h, the notice and the redraws after a
// resize or a continue (line feeds at the bottom that put rows the terminal
// brought back into its scrollback again) are sent by window.cpp, which
// follows the window; the keys are decoded by key_decoder.cpp, which lists
// what it decodes.
#include "common/displays/terminal/terminal_display.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/console/keys.hpp"
#include "common/displays/terminal/rows.hpp"
#include "common/displays/terminal/terminal_state.hpp"
#include "common/displays/terminal/window.hpp"
#include "common/ends/program_end.hpp"
#include "common/platform/process.hpp"
#include "common/platform/tty.hpp"

namespace terminal {

namespace {

void check_end(const State& t) {
    int code = tty::end_code();
    if (code == 1) throw ProgramEnd{1, "", t.name + ": the terminal has hung up"};
    if (code != 0) throw ProgramEnd{code, ""};
}

void discard_keys(State& t) {
    t.interrupted = false;
    t.broken_off = true;
    t.keys.clear();
}

void flush(State& t) {
    if (!t.too_small) place_cursor(t);
    write_out(t);
    // Until none is left: another stop, continue or resize may come while
    // the terminal answers.
    // A break ends the program first: a storm of sizes must not hold it up.
    for (take_stops(t); t.resized && !break_pending(t) && tty::end_code() == 0; take_stops(t)) {
        t.resized = false;
        resynchronise(t);
    }
}

// The report has been written at the cursor with its line end. Rows further
// down that still hold text must come before the shell's prompt too.
void pass_rows_below(State& t, std::size_t report_length) {
    const int column = terminal_column(t.cells.row(t.model_row), t.model_column);
    int end = t.model_row + (column - 1 + static_cast<int>(report_length) - 1) / t.width;
    if (end + t.off >= t.height) return;  // its line end scrolled: nothing is below
    int last = 0;
    for (int row = end + 1; row <= screen_rows; ++row)
        if (!t.cells.blank_row(row)) last = row;
    if (last == 0) return;
    t.at_column = t.at_row = 0;
    if (last + t.off < t.height) {
        move_to(t, 1, last + t.off + 1);
    } else {
        move_to(t, 1, t.height);
        send_move(t, "\n");
    }
}

// Keeps screen row `row` for the redraw: it leaves the model unshown.
void keep_unshown(State& t, int row) { t.unshown.push_back({t.scrolls + row, t.cells.row_cells(row)}); }

// Keeps the screen's top row, which is going off it, for the redraws.
void keep_gone(State& t) {
    t.gone.push_back({t.scrolls + 1, t.cells.row_cells(1)});
    if (t.gone.size() > State::gone_kept) t.gone.pop_front();
}

}  // namespace

}  // namespace terminal

using namespace terminal;

TerminalDisplay::TerminalDisplay() : s_(std::make_unique<State>()) {}

TerminalDisplay::~TerminalDisplay() {
    if (s_->open) close("");
}

int TerminalDisplay::start_column() const { return s_->start_column; }
int TerminalDisplay::start_row() const { return s_->start_row; }
int TerminalDisplay::report_error() const { return s_->report_error; }

std::string TerminalDisplay::open(std::string_view answers) {
    State& t = *s_;
    // The name it was started by, which may be anything.
    std::string name = escaped_text(process::program_name(), utf8_output());
    // Should the program crash or its output be given up: the cursor shown, on a fresh line.
    if (int error = tty::open("\x1b[?25h\r\n")) {
        if (error == ENXIO || error == ENOTTY) return name + ": needs an interactive terminal";
        return name + ": cannot use the terminal: " + std::strerror(error);
    }
    const std::string cannot_place = name +
                                     ": this terminal cannot place the cursor; use print mode: " + name +
                                     " " + std::string(answers);
    if (tty::type() == "dumb") {  // an Emacs buffer, an IDE's console: not a byte sent
        tty::close();
        return cannot_place;
    }
    read_size(t);
    if (t.width < screen_columns) {
        tty::close();
        return name + ": needs a terminal at least 80 columns wide, this one has " + std::to_string(t.width);
    }
    if (t.height < min_rows) {
        tty::close();
        return name + ": needs a terminal at least " + std::to_string(min_rows) +
               " rows high, this one has " + std::to_string(t.height);
    }
    t = State{};
    t.keys = KeyDecoder(utf8_output());  // the terminal's bytes in the locale's character set
    t.open = true;
    t.name = name;
    read_size(t);

    // A terminal that does not say where its cursor is cannot place it
    // either: nothing but the question has gone out.
    int r = 0, c = 0;
    if (!ask_cursor(t, r, c, first_answer_ms)) {
        t.open = false;
        tty::close();
        return cannot_place;
    }
    if (c > screen_columns) {
        send_move(t, "\r\n");
        c = 1;
        r = std::min(r + 1, t.height);
    }
    t.start_column = c;
    t.start_row = std::min(r, screen_rows);
    t.off = r - t.start_row;
    t.at_column = c, t.at_row = r;
    // A cursor in column 1 stands on a fresh row: the shell's text ends above it.
    t.lowest = t.shell_rows = c > 1 ? r : r - 1;
    t.first_own = c > 1 ? t.start_row + 1 : t.start_row;
    t.shell_columns = c - 1;
    t.model_column = t.start_column, t.model_row = t.start_row;
    write_out(t);
    return "";
}

void TerminalDisplay::row_changed(int row, int from, int to, const unsigned char* cells, bool erased) {
    State& t = *s_;
    const GridRow was = t.cells.row_cells(row);
    t.cells.set_row(row, cells);
    if (t.too_small) return;
    show_row(t, row);
    if (!utf8_output()) {
        draw_change(t, row + t.off, was.data(), cells, from, to, erased);
        t.lowest = erased ? std::max(t.shell_rows, std::clamp(t.cells.last_used_row() + t.off, 0, t.height))
                          : std::max(t.lowest, row + t.off);
        return;
    }
    move_to(t, from, row + t.off);
    if (erased) {
        t.out += "\x1b[K";
        // The rows in use may now end higher up.
        t.lowest = std::max(t.shell_rows, std::clamp(t.cells.last_used_row() + t.off, 0, t.height));
        return;
    }
    for (int column = from; column <= to; ++column) {
        if (column > from) {
            show_row(t, row);
            move_to(t, column, row + t.off);
        }
        glyph(t, cells[column - 1]);
    }
}

void TerminalDisplay::cleared() {
    State& t = *s_;
    // The rows in use go off the top, into the scrollback.
    const int last = t.cells.last_used_row();
    if (t.too_small)
        for (int row = 1; row <= last; ++row) keep_unshown(t, row);
    t.scrolls += last;
    t.page_top = t.scrolls + 1;
    t.gone.clear();
    t.cells.clear();
    if (t.too_small) return;
    // Nothing above is erased: the rows in use go into the scrollback first.
    move_to(t, 1, t.height);
    send_move(t, std::string(static_cast<std::size_t>(t.lowest), '\n') + "\x1b[H\x1b[J");
    t.off = 0;
    t.at_column = t.at_row = 1;
    t.lowest = t.shell_rows = 0;
}

void TerminalDisplay::scrolled() {
    State& t = *s_;
    if (t.too_small) keep_unshown(t, 1);
    keep_gone(t);
    ++t.scrolls;
    t.cells.scroll_up();
    if (t.too_small) return;
    ++t.off;
    if (screen_rows + t.off > t.height) {
        show_row(t, screen_rows, true);  // the new row comes in blank
    } else {
        move_to(t, 1, screen_rows + t.off);  // room below: the screen slides down
        t.out += "\x1b[K";
    }
}

void TerminalDisplay::bell() { s_->out += '\a'; }

void TerminalDisplay::cursor(int column, int row) { s_->model_column = column, s_->model_row = row; }

namespace terminal {
namespace {

// Nothing has come that the display must act on before the next key: no
// resize, interrupt, stop or continue, and no end.
bool nothing_due(const State& t) {
    return !t.resized && !t.interrupted && !t.stop_asked && !t.stop_typed && !t.resumed &&
           tty::end_code() == 0;
}

// break_typed's look at the terminal, for every case but keys being taken
// from a paste with nothing else due.
[[gnu::noinline]] void look_at_terminal(State& t, bool taking_keys) {
    check_end(t);
    if (!t.keys.has_key() ||
        (taking_keys ? ++t.keys_since_look >= State::keys_between_looks
                     : std::chrono::steady_clock::now() - t.read_at >= std::chrono::milliseconds(1))) {
        read_input(t, 0);
        t.keys_since_look = 0;
        check_end(t);
    }
    // Text written before a long computation shows while it runs, and the
    // window's changes are answered meanwhile.
    if (t.resized ||
        (!t.out.empty() && std::chrono::steady_clock::now() - t.written > std::chrono::milliseconds(50)))
        flush(t);
    else
        take_stops(t);
}

// The next key decoded, taken; `came`: when it came, from which what follows
// it is timed.
int take_key(State& t, std::chrono::steady_clock::time_point came) {
    int code = t.keys.next_key();
    if (code == key::ctrl_break) t.broken_off = true;
    t.key_taken = true;
    // What follows the key comes out in one batch unless it takes long.
    t.written = came;
    // Where nothing can stop the program (the page), Ctrl-Z is the key it
    // always was; elsewhere read_input() took it out.
    return code == KeyDecoder::suspend ? key::ctrl_z : code;
}

// Whether a flush would write nothing: no output gathered, and the
// terminal's cursor already at the model's.
bool shown_already(const State& t) {
    if (!t.out.empty()) return false;
    const int r = t.model_row + t.off;
    return t.too_small || (t.at_column == t.model_column && t.at_row == r && r >= 1 && r <= t.height);
}

// read_key's way when a key cannot be given at once: the screen brought up
// to date, what is due taken in, and a wait for the terminal if need be.
[[gnu::noinline]] int wait_for_key(State& t, int timeout_ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline =
        timeout_ms >= 0 ? clock::now() + std::chrono::milliseconds(timeout_ms) : clock::time_point{};
    for (;;) {
        flush(t);
        check_end(t);
        if (t.interrupted) {
            discard_keys(t);
            return key::ctrl_break;
        }
        if (t.keys.has_key()) return take_key(t, clock::now());
        int wait = -1;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            if (left.count() <= 0) return Display::no_key;
            wait = static_cast<int>(left.count());
        }
        // Bytes that may start a longer sequence: wait for the rest only so long.
        if (auto due = t.keys.deadline()) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - clock::now());
            int until = static_cast<int>(std::max<long long>(left.count(), 0));
            wait = wait < 0 ? until : std::min(wait, until);
        }
        read_input(t, wait);
        t.keys_since_look = 0;
    }
}

}  // namespace
}  // namespace terminal

bool TerminalDisplay::break_typed() {
    State& t = *s_;
    // While keys wait to be taken (a long paste), a look at the terminal
    // before each would be a system call a key: it is looked at again once
    // keys_between_looks keys have been taken since the last look, and
    // while none is being taken (a computation) a millisecond after it, which
    // sees a Ctrl-C as soon; keys being taken need no clock read for that,
    // and with nothing else due and nothing to write, nothing more is done.
    const bool taking_keys = t.key_taken;
    t.key_taken = false;
    if (taking_keys && t.keys.has_key() && t.keys_since_look + 1 < State::keys_between_looks &&
        t.out.empty() && nothing_due(t))
        ++t.keys_since_look;
    else
        look_at_terminal(t, taking_keys);
    if (break_pending(t)) {
        discard_keys(t);
        return true;
    }
    return false;
}

int TerminalDisplay::read_key(KeyFor, int timeout_ms) {
    State& t = *s_;
    // A key decoded already (the rest of a paste) whose way here left
    // nothing to show is given at once: the flush, the looks at the end and
    // the clock would be most of the key's cost.
    if (t.keys.has_key() && shown_already(t) && nothing_due(t)) return take_key(t, t.read_at);
    return wait_for_key(t, timeout_ms);
}

void TerminalDisplay::close(const std::string& report) {
    State& t = *s_;
    if (!t.open) {
        if (!report.empty()) t.report_error = process::write_output(report + "\n");
        return;
    }
    bool report_here = !report.empty() && process::output_is_terminal() && !t.too_small;
    if (t.too_small) {
        // No screen to leave: the notice goes, and every row the model has
        // comes out as plain lines for the terminal to wrap as it can, from
        // the screen's place above the notice's bottom row.
        send_move(t, "\r\x1b[K");
        if (t.notice_below > 0) send_move(t, "\x1b[" + std::to_string(t.notice_below) + "A");
        const int last = t.cells.last_used_row();
        for (const State::Kept& kept : t.unshown)
            if (kept.number >= t.first_unshown) t.out += row_text(kept.cells.data()) + "\r\n";
        for (int row = 1; row <= last; ++row)
            if (t.scrolls + row >= t.first_unshown) t.out += t.cells.text(row) + "\r\n";
        t.unshown.clear();
    } else if (report_here)
        place_cursor(t);  // the report goes at the cursor, its line end makes the fresh line
    else
        fresh_line(t);
    if (!t.out.empty())
        write_out(t, true);
    else if (!t.broken)
        tty::write("\x1b[?25h");
    take_late_answers(t);  // none may reach the shell
    tty::close();          // the settings as found, before the report goes out
    if (!report.empty()) t.report_error = process::write_output(report + "\n");
    if (report_here && t.report_error == 0) {
        pass_rows_below(t, report.size());
        // After tty::close: the terminal is written through standard output.
        if (!t.out.empty()) t.report_error = process::write_output("\x1b[?25l" + t.out + "\x1b[?25h");
        t.out.clear();
    }
    t.open = false;
    t.keys.clear(), t.out.clear();
}
