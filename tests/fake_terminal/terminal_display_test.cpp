// The terminal display's bytes, exactly, over an in-memory terminal
// (fake_terminal.hpp): each drawing habit the list at the top of
// terminal_display.cpp names, the notice of a window too small, the redraws
// after a resize, a stop from outside, the keys as the display gives them,
// and the end.
#include "common/displays/terminal/terminal_display.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/console/keys.hpp"
#include "common/displays/terminal/window.hpp"
#include "common/ends/program_end.hpp"
#include "common/program/runner.hpp"
#include "tests/fake_terminal/fake_terminal.hpp"

namespace {

const std::string hide = "\x1b[?25l", shown = "\x1b[?25h";
// After a resize: where the cursor is, then the window's size, which the
// answer from the bottom right corner gives, and back.
const std::string ask_both = "\x1b[6n\0337\x1b[999C\x1b[999B\x1b[6n\0338";  // ESC 7, ESC 8

std::string at(int row, int column) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// The window resized, and then no other size for as long as a redraw waits for.
void resize_then_settle(int columns, int rows, int pulled = 0) {
    fake::resize_to(columns, rows, pulled);
    fake::wait_ms(terminal::settle_ms + 50);
}

struct Session {
    std::string opened;   // what open() wrote
    std::string written;  // what came after, to the end of close()
    int code = 0;         // the ProgramEnd's, 0 when the body returned
    int start_column = 0, start_row = 0;
};

// The dialogue's way over the fake terminal: open, then the programs' own
// runner, which runs the body on the console and closes with the report of
// a run-time error if any.
Session run(const std::function<void()>& body) {
    TerminalDisplay display;
    Session result;
    EXPECT_EQ(display.open(), "");
    fake::Terminal& t = fake::terminal();
    EXPECT_TRUE(t.open && t.raw);
    result.opened = t.written;
    result.start_column = display.start_column(), result.start_row = display.start_row();
    t.written.clear();
    ProgramEnd end = run_on(display, body, display.start_column(), display.start_row());
    EXPECT_FALSE(t.open) << "the terminal is left open";
    result.written = t.written;
    result.code = end.code;
    return result;
}

class TerminalBytes : public testing::Test {
protected:
    void SetUp() override { fake::reset(); }
};

TEST_F(TerminalBytes, OpenAsksWhereTheCursorIsAndStartsThere) {
    fake::terminal().cursor_row = 5, fake::terminal().cursor_column = 3;
    Session s = run([] {});
    EXPECT_EQ(s.opened, "\x1b[6n");
    EXPECT_EQ(s.start_column, 3);
    EXPECT_EQ(s.start_row, 5);
    EXPECT_EQ(s.written, "\r\n" + shown);
    // In column 1 with nothing drawn: no line end, the cursor shown all the same.
    fake::reset();
    fake::terminal().cursor_row = 5;
    EXPECT_EQ(run([] {}).written, shown);
    // Under a taller window's row 25 the screen's row 25 is the cursor's.
    fake::reset();
    fake::terminal().rows = 40, fake::terminal().cursor_row = 30;
    s = run([] { write_text("x"); });
    EXPECT_EQ(s.start_row, 25);
    EXPECT_EQ(s.written, "x\r\n" + shown);
}

TEST_F(TerminalBytes, TextFlowsWithCrAndCrLfNotPositions) {
    fake::terminal().cursor_row = 5, fake::terminal().cursor_column = 3;
    fake::type("x");
    Session s = run([] {
        write_text("ab");
        end_line();
        write_text("cd");
        read_key();
    });
    // A batch that never positions the cursor needs no hide and show; the
    // end leaves the cursor on a fresh row, shown.
    EXPECT_EQ(s.written, "ab\r\ncd\r\n" + shown);
}

TEST_F(TerminalBytes, NoCrAfterTheLastColumnButAPosition) {
    fake::type("x");
    Session s = run([] {
        write_text(std::string(80, 'a') + "b");
        read_key();
    });
    // Past column 80 a terminal may or may not be wrapping.
    EXPECT_EQ(s.written, std::string(80, 'a') + at(2, 1) + "b\r\n" + shown);
}

TEST_F(TerminalBytes, CursorHiddenOnlyAroundBatchesThatMoveMoreThanOnce) {
    fake::type("ab");
    Session s = run([] {
        go_to(10, 3);
        write_text("x");
        read_key();
        go_to(20, 7);
        write_text("y");
        go_to(30, 9);
        write_text("z");
        read_key();
    });
    EXPECT_EQ(s.written, at(3, 10) + "x" + hide + at(7, 20) + "y" + at(9, 30) + "z" + shown + "\r\n" + shown);
}

TEST_F(TerminalBytes, EraseToTheRowsEndIsEscK) {
    fake::type("x");
    Session s = run([] {
        write_text("abcdef");
        go_to(3, 1);
        clear_to_line_end();
        read_key();
    });
    EXPECT_EQ(s.written, "abcdef" + at(1, 3) + "\x1b[K" + "\r\n" + shown);
}

TEST_F(TerminalBytes, RubOutIsLeftBlankLeft) {
    fake::type("12\x7f\r");
    Session s = run([] {
        write_text("d = ");
        read_line();
    });
    EXPECT_EQ(s.written, "d = 12" + hide + at(1, 6) + " " + at(1, 6) + shown + "\r\n" + shown);
}

TEST_F(TerminalBytes, ClearIsLineFeedsThenHomeAndEraseDown) {
    // The shell's rows 1..4 and the program's 5 and 6 go into the scrollback
    // by line feeds on the bottom row before the screen is erased.
    fake::terminal().cursor_row = 5;
    fake::type("x");
    Session s = run([] {
        write_text("x");
        end_line();
        write_text("y");
        clear_screen();
        write_text("z");
        read_key();
    });
    EXPECT_EQ(s.written, hide + "x\r\ny" + at(24, 1) + std::string(6, '\n') + "\x1b[H\x1b[J" + "z" + shown +
                             "\r\n" + shown);
}

TEST_F(TerminalBytes, ScrollingIsLineFeedsOnTheBottomRow) {
    // Started on the bottom row of 24: screen row 25 comes into view by a line
    // feed there (its cells are drawn as the row that came into view, then as
    // the change itself), and the screen's own scroll is one more line feed.
    fake::terminal().cursor_row = 24;
    fake::type("x");
    Session s = run([] {
        write_text("a");
        end_line();
        write_text("b");
        end_line();
        write_text("c");
        read_key();
    });
    EXPECT_EQ(s.written, hide + "a\r\nb\rb\r\nc" + shown + "\r\n" + shown);
}

TEST_F(TerminalBytes, ScrollingWithRoomBelowSlidesTheScreenDown) {
    // In a window of 40 rows, from row 2: the screen's scroll moves it down a
    // row, whose old content is erased.
    fake::terminal().rows = 40, fake::terminal().cursor_row = 2;
    fake::type("x");
    Session s = run([] {
        go_to(1, 25);
        write_text("a");
        end_line();
        write_text("b");
        read_key();
    });
    EXPECT_EQ(s.written, at(25, 1) + "a\r\n\x1b[Kb\r\n" + shown);
}

TEST_F(TerminalBytes, TextShowsDuringALongComputation) {
    // Gathered output goes out within a moment even when no key is read.
    std::string seen;
    run([&seen] {
        write_text("abc");
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until) poll_break();
        seen = fake::terminal().written;
    });
    EXPECT_EQ(seen, "abc");
}

TEST_F(TerminalBytes, BellIsBel) {
    fake::type("x");
    Session s = run([] {
        write_text(
            "a\x07"
            "b");
        read_key();
    });
    EXPECT_EQ(s.written, "a\ab\r\n" + shown);
}

TEST_F(TerminalBytes, WindowTooSmallShowsTheNoticeAndThenTheScreenAgain) {
    // The shell's rows are 1 and 2; the screen starts on row 3.
    fake::terminal().cursor_row = 3;
    resize_then_settle(60, 20);
    fake::type("x");
    resize_then_settle(80, 24);
    fake::type("y");
    Session s = run([] {
        write_text("abc");
        read_key();
        write_text("d");
        end_line();
        write_text("e");
        read_key();
    });
    // The notice, in the longest of its forms that fits in the window's width
    // less one, stands on the window's bottom row, written with no wrap at
    // the last column; the rows from where the screen starts are blank.
    // Drawing waits meanwhile. Back at 80x24 the notice, where the cursor
    // report puts it, goes and the screen is drawn anew from the model where
    // it started, above the notice by as many rows as before.
    const std::string notice = "prog: the window is 60x20; enlarge it to 80x24";
    EXPECT_EQ(s.written, "abc" + ask_both + hide + "\r\x1b[K\r\n\x1b[J" + at(20, 1) + "\x1b[?7l" + notice +
                             "\r\x1b[?7h" + shown + ask_both + hide + at(3, 1) + "\x1b[K\r\n\x1b[J" +
                             at(3, 1) + "abcd\r\ne" + shown + "\r\n" + shown);
}

TEST_F(TerminalBytes, NoticeFollowsEachSizeTooSmall) {
    fake::terminal().cursor_row = 3;
    resize_then_settle(30, 20);
    fake::type("x");
    resize_then_settle(50, 30);
    fake::type("y");
    resize_then_settle(100, 30);
    fake::type("z");
    Session s = run([] {
        write_text("abc");
        read_key();
        write_text("d");
        read_key();
        write_text("e");
        read_key();
    });
    EXPECT_EQ(s.written, "abc" + ask_both + hide + "\r\x1b[K\r\n\x1b[J" + at(20, 1) +
                             "\x1b[?7lenlarge to 80x24\r\x1b[?7h" + shown + ask_both + hide + at(3, 1) +
                             "\x1b[K\r\n\x1b[J" + at(30, 1) +
                             "\x1b[?7lprog: the window is 50x30; enlarge it to 80x24\r\x1b[?7h" + shown +
                             ask_both + hide + at(3, 1) + "\x1b[K\r\n\x1b[J" + at(3, 1) + "abcde" + shown +
                             "\r\n" + shown);
}

// What was written, without the queries after a resize; how many of them.
std::string without_queries(std::string written, int& queries) {
    queries = 0;
    for (std::size_t at = 0; (at = written.find(ask_both, at)) != std::string::npos; ++queries)
        written.erase(at, ask_both.size());
    return written;
}

TEST_F(TerminalBytes, SizesThatComeAtOnceAreDrawnForOnceSettled) {
    // A window dragged through sizes, too small ones among them: nothing is
    // drawn until it has kept one for a moment, then the screen once.
    fake::terminal().cursor_row = 3;
    for (auto [columns, rows] : {std::pair{30, 20}, {120, 50}, {60, 10}})
        fake::resize_to(columns, rows), fake::wait_ms(terminal::settle_ms / 4);
    resize_then_settle(100, 30);
    fake::type("x");
    Session s = run([] {
        write_text("abc");
        read_key();
    });
    EXPECT_EQ(s.written,
              "abc" + ask_both + hide + "\r\x1b[K\r\n\x1b[J" + at(3, 1) + "abc" + shown + "\r\n" + shown);
}

TEST_F(TerminalBytes, ASizeTheTerminalHasNotToldIsWaitedFor) {
    // The window becomes 100x30, the program is told, and then, before it has
    // drawn anything, 60x20, which the terminal tells only later (as tmux
    // does): its answer from the bottom right corner says so, and nothing is
    // drawn for 100x30, which the window no longer has, nor for 60x20 until
    // told. Then the notice, and the screen once the window is 80x24 again.
    fake::terminal().cursor_row = 3;
    fake::resize_to(100, 30);
    fake::resize_untold(60, 20);
    fake::wait_ms(3 * terminal::settle_ms);
    resize_then_settle(60, 20);
    fake::type("x");
    resize_then_settle(80, 24);
    fake::type("y");
    Session s = run([] {
        write_text("abc");
        read_key();
        write_text("d");
        read_key();
    });
    int queries = 0;
    EXPECT_EQ(without_queries(s.written, queries),
              "abc" + hide + "\r\x1b[K\r\n\x1b[J" + at(20, 1) +
                  "\x1b[?7lprog: the window is 60x20; enlarge it to 80x24\r\x1b[?7h" + shown + hide +
                  at(3, 1) + "\x1b[K\r\n\x1b[J" + at(3, 1) + "abcd" + shown + "\r\n" + shown);
    EXPECT_GE(queries, 3);  // asked again while the sizes disagreed
}

TEST_F(TerminalBytes, AModifiedF3IsAKeyNotTheCursorsPlace) {
    // Shift-F3 comes as ESC [ 1 ; 2 R, the form of a cursor report. Typed
    // in a line it is ignored, and the resize's query after it finds the
    // cursor where it is, on row 3; the continue's after a stop, on the
    // fresh row 4 under it (the screen's blank rows 1 and 2 drawn too).
    for (bool stop : {false, true}) {
        fake::reset();
        fake::terminal().cursor_row = 3;
        fake::type("1\x1b[1;2R2");
        if (stop)
            fake::stop_from_outside();
        else
            resize_then_settle(80, 30);
        fake::type("\r");
        Session s = run([] {
            write_text("a = ");
            read_line();
        });
        EXPECT_EQ(s.written, stop ? "a = 12\r\n" + shown + "\x1b[6n" + at(6, 1) + "a = 12\r\n" + shown
                                  : "a = 12" + ask_both + hide + "\r\x1b[K\r\n\x1b[J" + at(3, 1) + "a = 12" +
                                        shown + "\r\n" + shown)
            << (stop ? "stopped" : "resized");
    }
}

TEST_F(TerminalBytes, NoticeInTinyWindowsIsAWholeFormOrNothing) {
    // The longest form that fits in the width less one, never a cut one
    // (5x2 once read "80x2"); where none fits, the row is left blank.
    struct Case {
        int columns, rows;
        std::string notice;
    };
    const Case cases[] = {
        {1, 1, ""},
        {2, 1, ""},
        {5, 2, ""},
        {5, 24, ""},
        {6, 2, "80x24"},
        {16, 3, "80x24"},
        {17, 2, "enlarge to 80x24"},
        {33, 2, "enlarge to 80x24"},
        {34, 1, "prog: enlarge the window to 80x24"},
        {45, 2, "prog: enlarge the window to 80x24"},
        {46, 2, "prog: the window is 46x2; enlarge it to 80x24"},
    };
    for (const Case& c : cases) {
        fake::reset();
        fake::terminal().cursor_row = 3;
        resize_then_settle(c.columns, c.rows);
        fake::type("x");
        Session s = run([] {
            write_text("abc");
            read_key();
        });
        // The notice goes out with no wrap at the last column.
        const std::string& w = s.written;
        const std::size_t from = w.find("\x1b[?7l"), to = w.find("\r\x1b[?7h");
        const std::string notice = from == std::string::npos ? "" : w.substr(from + 5, to - from - 5);
        EXPECT_EQ(notice, c.notice) << c.columns << "x" << c.rows;
    }
}

TEST_F(TerminalBytes, RowsBroughtBackAfterAClearGoBackIntoTheScrollback) {
    // The window grows by 6 rows and the terminal brings 6 rows back from its
    // scrollback above the screen, which a clear had put at the window's top:
    // 6 line feeds on the bottom row send them back, and the screen is drawn
    // anew from the top, row for row.
    fake::terminal().cursor_row = 3;
    fake::type("x");
    resize_then_settle(80, 30, 6);
    fake::type("y");
    Session s = run([] {
        clear_screen();
        write_text("abc");
        read_key();
        write_text("d");
        read_key();
    });
    EXPECT_EQ(s.written, hide + at(24, 1) + "\n\n\x1b[H\x1b[Jabc" + shown + "d" + ask_both + hide +
                             at(30, 1) + "\n\n\n\n\n\n" + at(1, 1) + "\x1b[K\r\n\x1b[J" + at(1, 1) + "abcd" +
                             shown + "\r\n" + shown);
}

TEST_F(TerminalBytes, RowsBroughtBackBeforeAnyClearStay) {
    // Under the shell's rows, before any clear, the rows the terminal brings
    // back stand above them as for any command, as far as the whole screen
    // stays in view: here 5 of the 6, the screen's 25 rows on rows 6 to 30.
    fake::terminal().cursor_row = 3;
    fake::type("x");
    resize_then_settle(80, 30, 6);
    fake::type("y");
    Session s = run([] {
        write_text("abc");
        read_key();
        write_text("d");
        read_key();
    });
    EXPECT_EQ(s.written, "abcd" + ask_both + hide + at(30, 1) + "\n" + at(8, 1) + "\x1b[K\r\n\x1b[J" +
                             at(8, 1) + "abcd" + shown + "\r\n" + shown);
}

TEST_F(TerminalBytes, StopFromOutsideLeavesAFreshRowAndRedrawsBelowTheShell) {
    fake::terminal().cursor_row = 3;
    fake::stop_from_outside("$ jobs\r\n[1]+ Stopped\r\n$ fg\r\n");
    fake::type("x");
    Session s = run([] {
        write_text("abc");
        read_key();
    });
    EXPECT_EQ(fake::terminal().suspends, 1);
    // Stopped on a fresh row with the cursor shown; continued, the cursor is
    // asked for and the screen drawn under what the shell wrote (its rows 1
    // and 2 blank, so row 3 on terminal row 9).
    EXPECT_EQ(s.written, "abc\r\n" + shown + "$ jobs\r\n[1]+ Stopped\r\n$ fg\r\n" + "\x1b[6n" + at(9, 1) +
                             "abc\r\n" + shown);
}

TEST_F(TerminalBytes, ContinuedAfterAShellRowWithoutItsLineEnd) {
    fake::terminal().cursor_row = 3;
    fake::stop_from_outside("$ fg");
    fake::type("x");
    Session s = run([] {
        write_text("abc");
        read_key();
    });
    // The redraw starts on a row of its own, under the shell's.
    EXPECT_EQ(s.written, "abc\r\n" + shown + "$ fg" + "\x1b[6n" + hide + "\r\n" + at(7, 1) + "abc" + shown +
                             "\r\n" + shown);
}

TEST_F(TerminalBytes, CtrlCDiscardsTheKeysBeforeItAndEnds) {
    fake::type("12\x03");
    Session s = run([] {
        write_text("d = ");
        read_line();
    });
    EXPECT_EQ(s.code, 255);
    EXPECT_EQ(s.written, "d = ^C\r\n" + shown);
}

TEST_F(TerminalBytes, ReportAtTheCursorWhenStandardOutputIsTheTerminal) {
    fake::terminal().output_is_terminal = true;
    fake::type("abc\r");
    Session s = run([] {
        write_text("d = ");
        read_line();
        throw ProgramEnd{106, "Runtime error 106 at 0000:0000."};
    });
    EXPECT_EQ(s.code, 106);
    EXPECT_EQ(s.written, "d = abc\r\n" + shown + "Runtime error 106 at 0000:0000.\n");
}

TEST_F(TerminalBytes, ReportElsewhereLeavesAFreshRow) {
    fake::type("abc\r");
    Session s = run([] {
        write_text("d = ");
        read_line();
        throw ProgramEnd{106, "Runtime error 106 at 0000:0000."};
    });
    EXPECT_EQ(s.written, "d = abc\r\n" + shown);
    EXPECT_EQ(fake::terminal().output, "Runtime error 106 at 0000:0000.\n");
}

// The keys read_key gives for what the terminal sends.
std::vector<int> keys_read() {
    std::vector<int> keys;
    run([&keys] {
        for (;;) keys.push_back(read_key());
    });
    return keys;
}

TEST_F(TerminalBytes, KeysAsTheDecoderGivesThem) {
    fake::type("a\x1b[A\x1bx\r\n\x7f\xc3\xa9");
    fake::type("\x1b");  // Esc, then nothing for a while: the Esc key
    fake::wait_ms(100);
    fake::type("[A");
    fake::type("\r");  // a CR whose LF comes well after it: two Enters
    fake::wait_ms(100);
    fake::type("\n");
    fake::type(
        "b\x1a"
        "c");  // Ctrl-Z is no key: it stops the job
    EXPECT_EQ(keys_read(), (std::vector<int>{'a', key::extended, key::scan_code(key::up), key::extended,
                                             key::scan_code(key::alt_x), key::enter, key::backspace, 0x82,
                                             key::esc, '[', 'A', key::enter, key::enter, 'b', 'c'}));
    EXPECT_EQ(fake::terminal().typed_suspends, 1);
    EXPECT_EQ(fake::terminal().suspends, 0);
}

TEST_F(TerminalBytes, CtrlZIsAKeyWhereNothingCanStopTheProgram) {
    fake::terminal().can_suspend = false;  // the page
    fake::type("\x1a");
    EXPECT_EQ(keys_read(), std::vector<int>{key::ctrl_z});
}

TEST_F(TerminalBytes, CtrlZLeavesAFreshRowAndRedrawsOnContinuing) {
    fake::terminal().cursor_row = 3;
    fake::type("12");
    fake::type("\x1a");
    fake::type("\r");
    Session s = run([] {
        write_text("d = ");
        read_line();
    });
    EXPECT_EQ(fake::terminal().typed_suspends, 1);
    // Stopped on a fresh row; continued, the screen (its blank rows 1 and 2
    // too) is drawn under it with the half-typed answer, then Enter's line end.
    EXPECT_EQ(s.written, "d = 12\r\n" + shown + "\x1b[6n" + at(6, 1) + "d = 12" + "\r\n" + shown);
}

// Where the locale is not UTF-8 the stand-ins of ≤, ² and ± take two columns
// ("<=", "^2", "+-"): what follows one on its row stands a column further
// right on the terminal than in the model, the cursor too.
class StandInBytes : public TerminalBytes {
protected:
    void SetUp() override {
        TerminalBytes::SetUp();
        set_utf8_output(false);
    }
    void TearDown() override { set_utf8_output(true); }
};

TEST_F(StandInBytes, WhatFollowsATwoColumnStandInMovesRight) {
    fake::type("xy");
    Session s = run([] {
        write_text("x² ≡ ±1");
        go_to(3, 1);  // right after x²
        read_key();
        write_text("!");  // one column over one: nothing else moves
        go_to(2, 1);
        write_text("y");  // one column over two: the rest of the row moves left
        read_key();
    });
    EXPECT_EQ(s.written, "x^2 = +-1" + at(1, 4) + hide + "!" + at(1, 2) + "y!= +-1\x1b[K" + at(1, 3) + shown +
                             "\r\n" + shown);
}

TEST_F(StandInBytes, ARowWiderThanTheWindowEndsInACaret) {
    // 78 cells and x² fill the model's row: 81 columns, one too many for 80.
    for (int columns : {80, 100}) {
        SCOPED_TRACE(columns);
        fake::reset();
        fake::terminal().columns = columns;
        fake::type("x");
        Session s = run([] {
            write_text(std::string(78, 'a') + "x²b");
            read_key();
        });
        EXPECT_EQ(s.written,
                  std::string(78, 'a') + (columns == 80 ? "x>" : "x^2") + at(2, 1) + "b\r\n" + shown);
    }
}

TEST_F(StandInBytes, ARedrawPutsTheStandInsWhereTheyWere) {
    fake::terminal().cursor_row = 3;
    resize_then_settle(60, 20);
    fake::type("x");
    resize_then_settle(80, 24);
    fake::type("y");
    Session s = run([] {
        write_text("1 ≤ d");
        go_to(4, 3);  // right after 1 ≤
        read_key();
        read_key();
    });
    // Drawn anew from the model, the cursor right after "<=" as before.
    const std::string notice = "prog: the window is 60x20; enlarge it to 80x24";
    EXPECT_EQ(s.written, "1 <= d" + at(3, 5) + ask_both + hide + "\r\x1b[K\r\n\x1b[J" + at(20, 1) +
                             "\x1b[?7l" + notice + "\r\x1b[?7h" + shown + ask_both + hide + at(3, 1) +
                             "\x1b[K\r\n\x1b[J" + at(3, 1) + "1 <= d" + at(3, 5) + shown + "\r\n" + shown);
}

}  // namespace
