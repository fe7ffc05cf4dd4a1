// A session on a display of the test's own: it keeps its own 80x25 grid from
// the changes it is handed, which after every operation must match the
// console's model, cursor included. It also plays a Ctrl-Break arriving before
// an output or a key read, and a display that writes the report itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/display.hpp"
#include "common/ends/program_end.hpp"
#include "common/program/runner.hpp"
#include "tests/support/recording.hpp"
#include "tests/support/scripted.hpp"

namespace {

bool on_screen(int c, int r) { return c >= 1 && c <= screen_columns && r >= 1 && r <= screen_rows; }

class Mirror final : public Display {
public:
    unsigned char grid[screen_rows][screen_columns];
    int column = 0, row = 0;
    int bells = 0;
    bool break_waiting = false;
    bool break_sticks = false;  // a break that polling does not clear
    int break_polls = 0;
    std::deque<int> keys;
    bool closed = false;
    std::string closed_report;

    Mirror() { std::memset(grid, ' ', sizeof grid); }

    void row_changed(int r, int from, int to, const unsigned char* cells, bool erased) override {
        ASSERT_TRUE(on_screen(from, r) && on_screen(to, r) && from <= to) << from << ".." << to << ", " << r;
        // Only the cells named may differ from what was shown.
        for (int c = 1; c <= screen_columns; ++c) {
            if (c < from || c > to) {
                EXPECT_EQ(grid[r - 1][c - 1], cells[c - 1]) << c << ", " << r;
            }
        }
        for (int c = from; c <= to; ++c) {
            if (erased) {
                EXPECT_EQ(cells[c - 1], ' ');
            }
            grid[r - 1][c - 1] = cells[c - 1];
        }
    }
    void scrolled() override {
        std::memmove(grid[0], grid[1], sizeof grid - sizeof grid[0]);
        std::memset(grid[screen_rows - 1], ' ', screen_columns);
    }
    void cleared() override { std::memset(grid, ' ', sizeof grid); }
    void bell() override { ++bells; }
    void cursor(int c, int r) override {
        ASSERT_TRUE(on_screen(c, r)) << c << ", " << r;
        column = c, row = r;
    }
    int read_key(KeyFor, int) override {
        if (keys.empty()) throw ProgramEnd{-2, {}, "the mirror has no keys"};
        int code = keys.front();
        keys.pop_front();
        return code;
    }
    bool break_typed() override {
        ++break_polls;
        bool typed = break_waiting;
        if (typed) keys.clear();
        if (!break_sticks) break_waiting = false;
        return typed;
    }
    bool report_on_screen() const override { return false; }
    void close(const std::string& report) override {
        closed = true;
        closed_report = report;
    }
};

Mirror mirror;

std::string mirror_row(int row) {
    std::string text(reinterpret_cast<const char*>(mirror.grid[row - 1]), screen_columns);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string recorded_row(int row) {
    std::string text;
    for (int c = 1; c <= screen_columns; ++c) text += static_cast<char>(recording().cell(c, row));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// What a display shows after each step, and where the cursor is.
struct Shown {
    std::vector<std::string> rows;
    int column, row;
    bool operator==(const Shown&) const = default;
};

void open_at(int column, int row) {
    mirror = Mirror();
    console::open(mirror, column, row);
    EXPECT_EQ(cursor_column(), column);
    EXPECT_EQ(cursor_row(), row);
}

struct Step {
    const char* name;
    void (*run)();
};

const Step steps[] = {
    {"text", [] { write_text("a ≡ b (mod m)"); }},
    {"wrap", [] { write_text(std::string(75, '-')); }},
    {"line end", [] { end_line(); }},
    {"go to", [] { go_to(70, 25); }},
    {"wrap and scroll at row 25", [] { write_text(std::string(40, 'w')); }},
    {"controls", [] { write_text("xy\b\bz\r\x07q"); }},
    {"down on row 25", [] { write_char(10); }},
    {"go to off the screen", [] { go_to(81, 1); }},
    {"clear to line end",
     [] {
         go_to(3, 23);
         clear_to_line_end();
     }},
    {"read a line", [] { read_line(); }},
    {"extended key",
     [] {
         read_key();
         read_key();
     }},
    {"clear screen", [] { clear_screen(); }},
    {"after clearing", [] { write_text("²±∙│≤"); }},
};

// The mirror takes only the cells it is told changed; the recording copies
// whole rows. Both must show the same after every step, and follow the cursor.
TEST(ConsoleStream, DisplaysFollowTheModel) {
    const std::vector<int> typed = {'1', '2', 8, '3', 27, '4', 13, key::up};
    std::vector<Shown> by_mirror, by_recording;
    open_at(5, 3);
    mirror.keys = {typed.begin(), typed.end()};
    for (const Step& step : steps) {
        step.run();
        Shown shown{{}, mirror.column, mirror.row};
        for (int r = 1; r <= screen_rows; ++r) shown.rows.push_back(mirror_row(r));
        by_mirror.push_back(shown);
        EXPECT_EQ(mirror.column, cursor_column()) << step.name;
        EXPECT_EQ(mirror.row, cursor_row()) << step.name;
    }
    EXPECT_EQ(mirror.bells, 1);
    EXPECT_EQ(mirror_row(1), "\xFD\xF1\xF9\xB3\xF3");
    console::close("");
    EXPECT_TRUE(mirror.closed);

    recording().start(keys(typed));
    console::open(recording(), 5, 3);
    for (const Step& step : steps) {
        step.run();
        Shown shown{{}, cursor_column(), cursor_row()};
        for (int r = 1; r <= screen_rows; ++r) shown.rows.push_back(recorded_row(r));
        by_recording.push_back(shown);
    }
    console::close("");
    ASSERT_EQ(by_mirror.size(), by_recording.size());
    for (std::size_t i = 0; i < by_mirror.size(); ++i)
        EXPECT_TRUE(by_mirror[i] == by_recording[i]) << steps[i].name;
    EXPECT_EQ(recording().bells(), 1);
}

struct BreakCase {
    const char* name;
    void (*output)();
};

const BreakCase break_cases[] = {
    {"write_text", [] { write_text("more"); }},
    {"write_char", [] { write_char('m'); }},
    {"end_line", [] { end_line(); }},
    {"clear_screen", [] { clear_screen(); }},
    {"clear_to_line_end", [] { clear_to_line_end(); }},
    {"read_key", [] { read_key(); }},
    {"read_line", [] { read_line(); }},
};

TEST(ConsoleStream, BreakEndsTheProgramAtTheNextOutputOrKeyRead) {
    for (bool sticks : {false, true}) {
        for (const BreakCase& c : break_cases) {
            SCOPED_TRACE(testing::Message() << c.name << (sticks ? ", break stays pending" : ""));
            open_at(1, 1);
            write_text("abcdef");
            go_to(2, 1);
            mirror.keys = {'k', 'k'};
            mirror.break_waiting = true;
            mirror.break_sticks = sticks;
            int code = 0;
            try {
                c.output();
            } catch (const ProgramEnd& end) {
                code = end.code;
                EXPECT_EQ(end.report, "");
            }
            EXPECT_EQ(code, 255);
            // The operation itself never happened; "^C" went where the cursor was.
            EXPECT_EQ(mirror_row(1), "a^Cdef");
            EXPECT_EQ(mirror.column, 1);
            EXPECT_EQ(mirror.row, 2);
            EXPECT_EQ(cursor_column(), 1);
            EXPECT_EQ(cursor_row(), 2);
            console::close("");
        }
    }
}

TEST(ConsoleStream, KeyCodeThreeIsTheBreakButNotAsAScanCode) {
    open_at(1, 1);
    mirror.keys = {key::with_scan_code(3), 'a', 3, 'b'};  // Ctrl-2, A, Ctrl-C, B
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(read_key(), 3);
    EXPECT_EQ(read_key(), 'a');
    int code = 0;
    try {
        read_key();
    } catch (const ProgramEnd& end) {
        code = end.code;
    }
    EXPECT_EQ(code, 255);
    EXPECT_EQ(mirror_row(1), "^C");
    console::close("");
}

// A long computation that polls: the display is asked only every few
// milliseconds, and a break typed meanwhile ends the computation at the next
// of those, not at its next output.
TEST(ConsoleStream, PollBreakNoticesABreakDuringALongComputation) {
    using clock = std::chrono::steady_clock;
    open_at(1, 1);
    write_text("working");
    const int polls_before = mirror.break_polls;
    auto start = clock::now();
    long calls = 0;
    while (clock::now() - start < std::chrono::milliseconds(50)) {
        poll_break();
        ++calls;
    }
    EXPECT_GT(calls, 1000);
    EXPECT_GE(mirror.break_polls - polls_before, 1);
    EXPECT_LE(mirror.break_polls - polls_before, 50 / 10 + 1);

    mirror.break_waiting = true;
    mirror.break_sticks = true;
    start = clock::now();
    int code = 0;
    try {
        for (;;) {
            poll_break();
            ASSERT_LT(clock::now() - start, std::chrono::seconds(1)) << "no break noticed";
        }
    } catch (const ProgramEnd& end) {
        code = end.code;
    }
    EXPECT_EQ(code, 255);
    EXPECT_EQ(mirror_row(1), "working^C");
    console::close("");
}

TEST(ConsoleStream, AReportGoesToTheDisplayThatWritesItItself) {
    mirror = Mirror();
    ProgramEnd end = run_on(mirror, [] {
        write_text("x");
        throw ProgramEnd{200, "Runtime error 200 at 0000:0042."};
    });
    EXPECT_EQ(end.code, 200);
    EXPECT_TRUE(mirror.closed);
    EXPECT_EQ(mirror.closed_report, "Runtime error 200 at 0000:0042.");
    // The display writes the report itself; the model is not written twice.
    EXPECT_EQ(mirror_row(1), "x");
    EXPECT_EQ(mirror_row(2), "");
}

}  // namespace
