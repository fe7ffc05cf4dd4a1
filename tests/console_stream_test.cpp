// A real session against a stand-in terminal: this file defines the terminal
// functions itself, so the linker takes them instead of the real backend. The
// stand-in keeps its own 80x25 grid from the changes it is told about; after
// every operation it must match the console's model, cursor included. It also
// plays Ctrl-Break arriving before an output or a key read.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "common/console.hpp"
#include "common/program.hpp"
#include "common/terminal.hpp"

namespace stand_in {
unsigned char grid[screen_rows][screen_columns];
int column = 0, row = 0;
int bells = 0;
bool break_typed = false;
bool break_sticks = false;  // a break that polling does not clear
std::deque<int> keys;
std::string open_problem;
int open_column = 1, open_row = 1;
bool closed = false;
std::string closed_report;

void reset() {
    std::memset(grid, ' ', sizeof grid);
    column = row = 0;
    bells = 0;
    break_typed = break_sticks = false;
    keys.clear();
    open_problem.clear();
    open_column = 1, open_row = 1;
    closed = false;
    closed_report.clear();
}

bool on_screen(int c, int r) { return c >= 1 && c <= screen_columns && r >= 1 && r <= screen_rows; }
}  // namespace stand_in

namespace terminal {
using namespace stand_in;

std::string open(int& c, int& r) {
    if (!open_problem.empty()) return open_problem;
    column = c = open_column;
    row = r = open_row;
    return {};
}
void put(int c, int r, unsigned char code) {
    ASSERT_TRUE(on_screen(c, r)) << c << ", " << r;
    grid[r - 1][c - 1] = code;
}
void clear_line_from(int c, int r) {
    ASSERT_TRUE(on_screen(c, r)) << c << ", " << r;
    std::memset(&grid[r - 1][c - 1], ' ', screen_columns - c + 1);
}
void clear_all() { std::memset(grid, ' ', sizeof grid); }
void scroll_up() {
    std::memmove(grid[0], grid[1], sizeof grid - sizeof grid[0]);
    std::memset(grid[screen_rows - 1], ' ', screen_columns);
}
void bell() { ++bells; }
void cursor_to(int c, int r) {
    ASSERT_TRUE(on_screen(c, r)) << c << ", " << r;
    column = c, row = r;
}
void flush() {}
bool break_pending() {
    bool typed = break_typed;
    if (typed) keys.clear();
    if (!break_sticks) break_typed = false;
    return typed;
}
int read_key() {
    if (keys.empty()) throw ProgramEnd{-2, "stand-in has no keys"};
    int code = keys.front();
    keys.pop_front();
    return code;
}
void close(const std::string& report) {
    closed = true;
    closed_report = report;
}
}  // namespace terminal

namespace {

void expect_mirrored() {
    for (int r = 1; r <= screen_rows; ++r)
        for (int c = 1; c <= screen_columns; ++c)
            ASSERT_EQ(stand_in::grid[r - 1][c - 1], console::cell(c, r)) << "cell " << c << ", " << r;
    EXPECT_EQ(stand_in::column, cursor_column());
    EXPECT_EQ(stand_in::row, cursor_row());
}

void open_at(int column, int row) {
    stand_in::reset();
    stand_in::open_column = column, stand_in::open_row = row;
    ASSERT_EQ(console::open_terminal(), "");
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

TEST(ConsoleStream, TerminalMirrorsTheModel) {
    open_at(5, 3);
    expect_mirrored();
    stand_in::keys = {'1', '2', 8, '3', 27, '4', 13, 0, 'H'};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        expect_mirrored();
    }
    EXPECT_EQ(stand_in::bells, 1);
    EXPECT_EQ(console::row_text(1), "²±∙│≤");
    console::close("");
    EXPECT_TRUE(stand_in::closed);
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
            stand_in::keys = {'k', 'k'};
            stand_in::break_typed = true;
            stand_in::break_sticks = sticks;
            int code = 0;
            try {
                c.output();
            } catch (const ProgramEnd& end) {
                code = end.code;
                EXPECT_EQ(end.report, "");
            }
            EXPECT_EQ(code, 255);
            // The operation itself never happened; "^C" went where the cursor was.
            EXPECT_EQ(console::row_text(1), "a^Cdef");
            EXPECT_EQ(cursor_column(), 1);
            EXPECT_EQ(cursor_row(), 2);
            expect_mirrored();
            console::close("");
        }
    }
}

TEST(ConsoleStream, KeyCodeThreeIsTheBreakButNotAsAScanCode) {
    open_at(1, 1);
    stand_in::keys = {0, 3, 'a', 3, 'b'};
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
    EXPECT_EQ(console::row_text(1), "^C");
    expect_mirrored();
    console::close("");
}

TEST(ConsoleStream, OpenProblemAndReportPassThrough) {
    stand_in::reset();
    stand_in::open_problem = "numtheory: no terminal to talk to";
    EXPECT_EQ(console::open_terminal(), stand_in::open_problem);

    stand_in::reset();
    EXPECT_EQ(run_program([] {
                  write_text("x");
                  throw ProgramEnd{200, "Runtime error 200 at 0000:0042."};
              }),
              200);
    EXPECT_TRUE(stand_in::closed);
    EXPECT_EQ(stand_in::closed_report, "Runtime error 200 at 0000:0042.");
    // The terminal writes the report itself; the model is not written twice.
    EXPECT_EQ(console::row_text(1), "x");
}

}  // namespace
