// The screen model and the keyboard of a scripted session: wrap and scroll,
// the control codes, cursor addressing, the line editor, the extended keys,
// Ctrl-Break and the code page 437 glyphs.
#include "common/console/console.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/console/cp437.hpp"
#include "common/ends/program_end.hpp"
#include "common/program/runner.hpp"
#include "tests/support/scripted.hpp"

namespace {

using Rows = std::vector<std::string>;

// Runs a body without keys; it must end normally.
void run(const std::function<void()>& body) { ASSERT_EQ(run_scripted(body, ""), 0); }

// Reads the console's own cursor, not the recording's. Most tests call it after the session has
// ended, so it relies on the model keeping its last position until the next opening.
void expect_cursor(int column, int row) {
    EXPECT_EQ(cursor_column(), column);
    EXPECT_EQ(cursor_row(), row);
}

TEST(ConsoleWrite, WrapsAfterColumn80AtOnce) {
    run([] {
        // Exactly 80 characters fill row 1; the check inside the body sees the cursor at (1, 2)
        // before anything more is written, so the wrap comes with the 80th character and not with
        // the 81st.
        write_text(std::string(80, 'a'));
        // The cursor is already on the next row, with no pending wrap.
        expect_cursor(1, 2);
        write_text("bc");
    });
    EXPECT_EQ(recorded::row_text(1), std::string(80, 'a'));
    EXPECT_EQ(recorded::row_text(2), "bc");
    expect_cursor(3, 2);
}

TEST(ConsoleWrite, LeavingRow25ScrollsIntoHistory) {
    run([] {
        for (int i = 1; i <= 25; ++i) {
            write_text("line " + std::to_string(i));
            end_line();
        }
    });
    EXPECT_EQ(recorded::history(), Rows{"line 1"});
    EXPECT_EQ(recorded::row_text(1), "line 2");
    EXPECT_EQ(recorded::row_text(24), "line 25");
    EXPECT_EQ(recorded::row_text(25), "");
    expect_cursor(1, 25);
    EXPECT_EQ(recorded::transcript().size(), 25u);
    EXPECT_EQ(recorded::transcript().front(), "line 1");
    EXPECT_EQ(recorded::transcript().back(), "line 25");
}

TEST(ConsoleWrite, WrapOnRow25Scrolls) {
    run([] {
        write_text("top");
        // From column 79, x and y take columns 79 and 80, the wrap scrolls them up to row 24, and
        // z lands in column 1 of the new row 25.
        go_to(79, 25);
        write_text("xyz");
    });
    EXPECT_EQ(recorded::history(), Rows{"top"});
    EXPECT_EQ(recorded::row_text(24), std::string(78, ' ') + "xy");
    EXPECT_EQ(recorded::row_text(25), "z");
    expect_cursor(2, 25);
}

// One control code written with the cursor at a given place. When `scrolls` is set, the text
// around the cursor is expected one row higher afterwards, while `to_row` is still 25.
struct ControlCase {
    const char* name;
    int column, row;  // the cursor before
    unsigned char code;
    int to_column, to_row;  // and after
    bool scrolls;
    int bells;
};

const ControlCase control_cases[] = {
    {"bell", 5, 3, 7, 5, 3, false, 1},
    {"left", 5, 3, 8, 4, 3, false, 0},
    {"left in column 1", 1, 3, 8, 1, 3, false, 0},
    {"down", 5, 3, 10, 5, 4, false, 0},
    {"down on row 25", 5, 25, 10, 5, 25, true, 0},
    {"to column 1", 5, 3, 13, 1, 3, false, 0},
};

TEST(ConsoleWrite, ControlCodesMoveAndDrawNothing) {
    for (const ControlCase& c : control_cases) {
        SCOPED_TRACE(c.name);
        run([&c] {
            // Row 1 marks a scroll; the row under the cursor shows anything drawn.
            write_text("mark");
            go_to(1, c.row);
            write_text("abcdefgh");
            go_to(c.column, c.row);
            write_char(c.code);
        });
        expect_cursor(c.to_column, c.to_row);
        EXPECT_EQ(recorded::bells(), c.bells);
        // A scroll pushes exactly one row, the "mark" row, into the history; the other codes must
        // leave the history empty.
        EXPECT_EQ(recorded::history().size(), c.scrolls ? 1u : 0u);
        // The eight letters must survive whole: code 8 moves from column 5 to 4 without erasing
        // the d it lands on, and code 10 on row 25 carries them up to row 24.
        EXPECT_EQ(recorded::row_text(c.scrolls ? c.row - 1 : c.row), "abcdefgh");
    }
}

TEST(ConsoleWrite, ControlCodesInsideText) {
    // After abc the cursor is in column 4; two backspaces bring it to 2, where X replaces b. The
    // return brings it to 1, where Z replaces a. The line feed goes down but keeps column 2, so y
    // is drawn there on row 2.
    run([] { write_text("abc\b\bX\rZ\n\x07y"); });
    EXPECT_EQ(recorded::row_text(1), "ZXc");
    EXPECT_EQ(recorded::row_text(2), " y");
    EXPECT_EQ(recorded::bells(), 1);
}

TEST(ConsoleCursor, GoToIgnoresPositionsOffTheScreen) {
    const int off[][2] = {{0, 5}, {81, 5}, {5, 0}, {5, 26}, {-1, 5}, {0, 0}, {256, 1}};
    for (const auto& at : off) {
        SCOPED_TRACE(testing::Message() << "(" << at[0] << ", " << at[1] << ")");
        // Set again for each position, so that a wrong move in one case cannot carry over into the
        // next. A rejected call must leave both coordinates alone: (0, 5) may not move the cursor
        // to row 5 either.
        go_to(10, 10);
        go_to(at[0], at[1]);
        expect_cursor(10, 10);
    }
    go_to(80, 25);
    expect_cursor(80, 25);
    go_to(1, 1);
    expect_cursor(1, 1);
}

TEST(ConsoleCursor, ClearToLineEndKeepsTheCursor) {
    run([] {
        write_text("abcdef");
        end_line();
        write_text("second");
        // Clearing includes the cell under the cursor: from column 3, "abcdef" keeps only "ab".
        go_to(3, 1);
        clear_to_line_end();
        expect_cursor(3, 1);
        // Column 80 is the edge case: only that one cell is cleared, with no wrap and no effect on
        // the text to its left.
        go_to(80, 2);
        clear_to_line_end();
    });
    EXPECT_EQ(recorded::row_text(1), "ab");
    EXPECT_EQ(recorded::row_text(2), "second");
    expect_cursor(80, 2);
}

TEST(ConsoleCursor, ClearScreenBlanksAndKeepsRowsDownToTheLastWritten) {
    run([] {
        write_text("one");
        go_to(1, 3);
        write_text("three");
        // The cursor is put on row 10 to show that the text decides what is kept, not the cursor:
        // rows 1 to 3 go to the history, with the blank row 2 between them, and rows 4 to 10 do
        // not.
        go_to(40, 10);
        clear_screen();
    });
    for (int r = 1; r <= screen_rows; ++r) EXPECT_EQ(recorded::row_text(r), "") << r;
    expect_cursor(1, 1);
    EXPECT_EQ(recorded::history(), (Rows{"one", "", "three"}));
}

// The keys may type several lines, since Ctrl-D and Ctrl-F draw on the line before; only the last
// one is compared.
struct LineCase {
    const char* name;
    std::string keys;
    std::string line;  // the last line read, without 13 and 10
};

// Has to stand above `line_cases`, which uses it while being built: objects at this level in one
// file are initialised in the order they are defined.
const std::string left_arrow = keys({key::left});

// Some key strings are split in two because a hex escape takes in all hex digits that follow:
// "\x13" and "4" written together would be one escape. The limit is 126 characters: of 130 x the
// last 4 are dropped, and the backspace leaves 125. Ctrl-D takes one character of the previous
// line at the current position and Ctrl-F the rest, so after "hello" the keys Ctrl-D, X, Ctrl-F
// give h, X, llo.
const LineCase line_cases[] = {
    {"plain", "12\r", "12"},
    {"empty", "\r", ""},
    {"backspace", "123\b4\r", "124"},
    {"ctrl-s",
     "123\x13\x13"
     "4\r",
     "14"},
    {"backspace on nothing",
     "\b\x13"
     "1\r",
     "1"},
    {"esc",
     "123\x1b"
     "45\r",
     "45"},
    {"ctrl-a",
     "123\x01"
     "45\r",
     "45"},
    {"ctrl-z and tab ignored", "1\x1a\t2\r", "12"},
    {"extended key ignored", "1" + left_arrow + "2\r", "12"},
    {"extended key with scan code 3", "1" + keys({key::with_scan_code(3)}) + "2\r", "12"},
    {"codes above 127 taken", "\xf0\xfd\r", "\xf0\xfd"},
    {"limit", std::string(130, 'x') + "\b\r", std::string(125, 'x')},
    {"ctrl-d", "hello\r\x04\x04\r", "he"},
    {"ctrl-d follows the position", "hello\rJ\x04\x04\r", "Jel"},
    {"ctrl-d past the end", "hi\rhi!\x04\r", "hi!"},
    {"ctrl-f", "hello\r\x06\r", "hello"},
    {"ctrl-f after typing", "hello\rJ\x06\r", "Jello"},
    {"ctrl-d then ctrl-f", "hello\r\x04X\x06\r", "hXllo"},
    {"ctrl-f after backspace", "hello\r\x06\b\b\x06\r", "hello"},
    {"previous is the last line returned", "abc\rxy\r\x06\r", "xy"},
    {"previous may be empty", "abc\r\r\x06\r", ""},
    {"ctrl-f on a long previous line", std::string(126, 'p') + "\r\x06z\r", std::string(126, 'p')},
    // At the end of the previous line Ctrl-D has nothing to bring back, even
    // where the line holds all 126 characters.
    {"ctrl-d at the previous line's end", "hi\rhi\x04\r", "hi"},
    {"ctrl-d after a recalled line", std::string(126, 'p') + "\r\x06\x04\x04\r", std::string(126, 'p')},
};

// Kept outside the function that fills it, because `read_lines` is left by a `ProgramEnd` and
// could not return what it had read.
std::vector<std::string> lines;
std::vector<int> start_rows;  // the cursor row where each line began

// Reads lines until the keys run out.
void read_lines() {
    for (;;) {
        // Noted before the read, so the read that fails still leaves its row. `start_rows`
        // therefore ends one longer than `lines`, and its last entry marks where the last complete
        // line's echo stops.
        start_rows.push_back(cursor_row());
        lines.push_back(read_line());
    }
}

void run_lines(const std::string& keys, int expected_code) {
    // Both lists outlive a run and must be emptied here, or lines from an earlier case would be
    // counted again.
    lines.clear();
    start_rows.clear();
    EXPECT_EQ(run_scripted(read_lines, keys), expected_code);
}

TEST(ConsoleReadLine, EditingKeys) {
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.name);
        run_lines(c.keys, -1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.line + "\r\n");
        // The echo of the last line: its rows, down to the row where the
        // next read began (and the keys ran out).
        ASSERT_EQ(start_rows.size(), lines.size() + 1);
        std::string echo;
        // A long line covers more than one row: 126 characters take 80 on the first and 46 on the
        // second. Joining the rows undoes the wrap. The row numbers hold only while a case does
        // not scroll the screen.
        for (int r = start_rows[lines.size() - 1]; r < start_rows.back(); ++r) echo += recorded::row_text(r);
        std::string expected;
        // The line holds code page 437 bytes but the rows read back as UTF-8, so the codes are
        // converted before comparing: F0 becomes ≡ and FD becomes ².
        for (char code : c.line) append_utf8(expected, cp437_to_unicode(static_cast<unsigned char>(code)));
        EXPECT_EQ(echo, expected);
    }
}

struct EchoCase {
    const char* name;
    std::string keys;
    Rows screen;
    int column, row;  // where the cursor was left when the keys ran out
};

// The prompt "b = " takes 4 cells, so typing starts in column 5 and four digits leave the cursor
// in column 9. The scrolling case must stay last, because the checks after the loop look at the
// screen it leaves.
const EchoCase echo_cases[] = {
    {"typed", "7890", {"b = 7890"}, 9, 1},
    {"backspace: left, blank, left", "7890\b\b", {"b = 78"}, 7, 1},
    {"esc", "7890\x1b", {"b ="}, 5, 1},
    {"enter: a line end", "42\r", {"b = 42"}, 1, 2},
    {"enter on row 25 scrolls", std::string(24, '\r') + "9\r", {}, 1, 25},
};

TEST(ConsoleReadLine, EchoAtTheCursor) {
    for (const EchoCase& c : echo_cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        start_rows.clear();
        EXPECT_EQ(run_scripted(
                      [] {
                          write_text("b = ");
                          read_lines();
                      },
                      c.keys),
                  -1);
        // An empty `screen` means the transcript is not compared for that case; its cursor still
        // is.
        if (!c.screen.empty()) {
            EXPECT_EQ(recorded::transcript(), c.screen);
        }
        expect_cursor(c.column, c.row);
    }
    // The last case: after 24 empty lines the answer is on row 25; its line
    // end scrolls the prompt off.
    EXPECT_EQ(recorded::history(), Rows{"b ="});
    EXPECT_EQ(recorded::row_text(24), "9");
    EXPECT_EQ(recorded::row_text(25), "");
}

TEST(ConsoleReadKey, NoEcho) {
    // Both keys are consumed and the body returns by itself, hence 0 and not -1. Enter must not
    // move the cursor either.
    EXPECT_EQ(run_scripted(
                  [] {
                      write_text("b = ");
                      read_key();
                      read_key();
                  },
                  "7\r"),
              0);
    EXPECT_EQ(recorded::transcript(), Rows{"b ="});
    expect_cursor(5, 1);
}

// Reads keys into `codes` until the program ends.
void read_keys(std::vector<int>& codes) {
    // Left only by the `ProgramEnd` thrown from `read_key`; the caller's vector keeps the codes
    // read before it.
    for (;;) codes.push_back(read_key());
}

TEST(ConsoleReadKey, ExtendedKeysComeAsZeroThenScanCode) {
    std::vector<int> codes;
    const std::vector<int> typed{'a', key::up, key::with_scan_code(3), key::enter, key::esc};
    EXPECT_EQ(run_scripted([&codes] { read_keys(codes); }, keys(typed)), -1);
    // A 3 after a 0 is a scan code (Ctrl-2), not a break.
    EXPECT_EQ(codes, (std::vector<int>{'a', key::extended, 72, key::extended, 3, key::enter, key::esc}));
}

// The x is delivered, the 3 ends the program, and y and z are never read. "^C" goes where the
// cursor stood, followed by a line end, and since a break has no report nothing is captured as
// output.
TEST(ConsoleBreak, CtrlBreakAtAKeyReadEndsWith255) {
    std::vector<int> codes;
    EXPECT_EQ(run_scripted(
                  [&codes] {
                      write_text("abc");
                      read_keys(codes);
                  },
                  "x\x03yz"),
              255);
    EXPECT_EQ(codes, std::vector<int>{'x'});
    EXPECT_EQ(recorded::row_text(1), "abc^C");
    EXPECT_EQ(recorded::row_text(2), "");
    expect_cursor(1, 2);
    EXPECT_EQ(recorded::captured_output(), "");
}

TEST(ConsoleBreak, CtrlBreakWhileALineIsTyped) {
    run_lines(
        "12\x03"
        "3\r",
        255);
    // The two characters already typed are echoed but lost to the program, because `read_line`
    // never returned.
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(recorded::row_text(1), "12^C");
    expect_cursor(1, 2);
}

TEST(ConsoleSession, KeysRunningOutEndsWithMinusOne) {
    // Starts the recording and calls `run_on` directly, as the error and report texts are needed
    // here and `run_scripted` gives back only the code.
    recording().start("k");
    ProgramEnd end = run_on(recording(), [] {
        write_text("wait");
        read_key();
        read_key();
    });
    EXPECT_EQ(end.code, -1);
    // Said on standard error, as a display that cannot go on says it: no
    // run-time error report, nothing on the screen.
    EXPECT_EQ(end.error, "keys ran out");
    EXPECT_EQ(end.report, "");
    EXPECT_EQ(recorded::transcript(), Rows{"wait"});
    expect_cursor(5, 1);
    EXPECT_EQ(recorded::captured_output(), "");
}

// The report continues the row the program was writing, then ends the line. It also appears in the
// captured output, there without the "x = " before it.
TEST(ConsoleSession, ReportWrittenAtTheCursor) {
    EXPECT_EQ(run_scripted(
                  [] {
                      write_text("x = ");
                      throw ProgramEnd{200, "Runtime error 200 at 0000:1234."};
                  },
                  ""),
              200);
    EXPECT_EQ(recorded::transcript(), Rows{"x = Runtime error 200 at 0000:1234."});
    expect_cursor(1, 2);
    EXPECT_EQ(recorded::captured_output(), "Runtime error 200 at 0000:1234.\n");
}

// The sessions build on each other: each leaves something behind, a line, scrolled rows, a bell or
// a report, that a later one must not find. Their order matters.
TEST(ConsoleSession, OpeningStartsAfresh) {
    run_lines(std::string(30, 'q') + "\r", -1);
    EXPECT_EQ(run_scripted(
                  [] {
                      // From row 1, 24 line ends reach row 25 and the other 6 scroll, which gives
                      // the 6 history rows expected below.
                      for (int i = 0; i < 30; ++i) end_line();
                      write_char(7);
                  },
                  ""),
              0);
    ASSERT_EQ(recorded::history().size(), 6u);
    EXPECT_EQ(recorded::history().front(), "");  // nothing left of the first session
    EXPECT_EQ(recorded::bells(), 1);
    EXPECT_EQ(run_scripted([] { throw ProgramEnd{200, "Runtime error 200 at 0000:1234."}; }, ""), 200);
    EXPECT_EQ(recorded::captured_output(), "Runtime error 200 at 0000:1234.\n");

    // Ctrl-F would recall the line of q typed in the first session if the previous line outlived
    // an opening.
    run_lines("\x06\r", -1);
    EXPECT_EQ(lines, Rows{"\r\n"});  // no previous line to bring back
    EXPECT_TRUE(recorded::history().empty());
    EXPECT_EQ(recorded::bells(), 0);
    EXPECT_EQ(recorded::captured_output(), "");  // nor the last session's report
}

struct TextCase {
    const char* name;
    std::string text;
    // The expected codes from column 1 of row 1. Their number also gives the expected cursor
    // column, so six glyphs must leave it in column 7.
    std::vector<unsigned char> cells;
    std::string shown;  // the row read back
};

// ◙ and ♪ have the codes 0x0A and 0x0D, yet as characters in a text they are drawn and do not move
// the cursor. A malformed sequence gives one question mark however many bytes it has: E2 89 before
// x is one, and the x is kept.
const TextCase text_cases[] = {
    {"glyphs", "≤≡│²±∙", {0xF3, 0xF0, 0xB3, 0xFD, 0xF1, 0xF9}, "≤≡│²±∙"},
    {"mixed", "a ≡ b", {'a', ' ', 0xF0, ' ', 'b'}, "a ≡ b"},
    {"glyph of a control code is drawn", "◙♪", {0x0A, 0x0D}, "◙♪"},
    {"unmappable", "€x", {'?', 'x'}, "?x"},
    {"bad byte",
     "a\xff"
     "b",
     {'a', '?', 'b'},
     "a?b"},
    {"cut sequence",
     "\xe2\x89"
     "x",
     {'?', 'x'},
     "?x"},
    {"overlong", "\xc0\xaf", {'?'}, "?"},
    {"surrogate", "\xed\xa0\x80", {'?'}, "?"},
    {"stray continuation",
     "\x80"
     "a",
     {'?', 'a'},
     "?a"},
};

TEST(ConsoleGlyphs, OneCellPerCharacterReadBackAsUtf8) {
    for (const TextCase& c : text_cases) {
        SCOPED_TRACE(c.name);
        run([&c] { write_text(c.text); });
        for (std::size_t i = 0; i < c.cells.size(); ++i)
            EXPECT_EQ(recorded::cell(static_cast<int>(i) + 1, 1), c.cells[i]) << i;
        expect_cursor(static_cast<int>(c.cells.size()) + 1, 1);
        EXPECT_EQ(recorded::row_text(1), c.shown);
    }
}

TEST(ConsoleGlyphs, WriteCharDrawsCodes) {
    run([] {
        // `write_char` takes a code, not UTF-8, so F0 alone is ≡. Code 0 shows as a plain blank,
        // while FF reads back as a no-break space.
        for (int code : {0xF0, 0x01, 0x7F, 0x00, 0xFF, 0x7A}) write_char(static_cast<unsigned char>(code));
    });
    EXPECT_EQ(recorded::row_text(1), "≡☺⌂ \u00A0z");
}

TEST(Cp437, TableRoundTripsAndKnowsTheGlyphs) {
    // Starts at 1 because code 0 reads as a space, which maps back to 32.
    for (int code = 1; code < 256; ++code)
        EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<unsigned char>(code))), code) << code;
    // The ASCII control characters map to their own numbers, so two characters can share a code:
    // both U+0001 and ☺ give 1.
    for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(unicode_to_cp437(c), static_cast<int>(c));
    EXPECT_EQ(cp437_to_unicode(0), U' ');
    EXPECT_EQ(cp437_to_unicode(0x01), U'☺');
    EXPECT_EQ(cp437_to_unicode(0x1F), U'▼');
    EXPECT_EQ(cp437_to_unicode(0x7F), U'⌂');
    EXPECT_EQ(cp437_to_unicode(0x80), U'Ç');
    EXPECT_EQ(cp437_to_unicode(0xE1), U'ß');
    EXPECT_EQ(cp437_to_unicode(0xFA), U'·');
    EXPECT_EQ(unicode_to_cp437(U'€'), -1);
    EXPECT_EQ(unicode_to_cp437(0x110000), -1);
}

TEST(Cp437, Utf8BothWays) {
    // Covers encodings of one to four bytes, with U+07FF and U+FFFF as the last characters that
    // fit in two and three.
    const char32_t samples[] = {U'A', U'\u00B2', U'\u2261', U'\U0001F600', U'\u07FF', U'\uFFFF'};
    for (char32_t c : samples) {
        std::string text;
        append_utf8(text, c);
        std::size_t at = 0;
        EXPECT_EQ(next_utf8(text, at), c);
        // `next_utf8` moves `at` past the bytes it used; ending at the size shows that it took the
        // whole sequence.
        EXPECT_EQ(at, text.size());
    }
    std::size_t at = 0;
    // These four bytes have the form of a valid sequence but decode to 0x110000, one past the last
    // code point.
    EXPECT_EQ(next_utf8("\xf4\x90\x80\x80", at), not_a_character);  // beyond U+10FFFF
}

}  // namespace
