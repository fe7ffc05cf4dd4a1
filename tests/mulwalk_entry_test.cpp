// The walkthrough's keyboard routines and its residue step, run on their own:
// the prompted entry with its silent re-ask, the pause line, least_residue.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>

#include "common/console/console.hpp"
#include "common/numbers/whole.hpp"
#include "mulwalk/walkthrough.hpp"
#include "tests/mulwalk_script.hpp"
#include "tests/support/exact128.hpp"
#include "tests/support/scripted.hpp"

namespace {

using namespace mulwalk_script;

// What a body saw, for the test to check after the session.
Whole entered;
int column_after = 0, row_after = 0;
void note_cursor() {
    column_after = cursor_column();
    row_after = cursor_row();
}

// A row of text above the question, as in the program, then the question
// for d at the cursor.
void ask_for_d() {
    write_text("Suppose that arithmetic can be performed up to 2d digits,");
    end_line();
    entered = 0;
    entered = mulwalk::enter_bounded(cursor_column(), cursor_row(), "where d = ", "1 ≤ d ≤ 9", 1, 9);
    note_cursor();
}

TEST(EnterBounded, AcceptsOnlyWholeAnswersWithinTheBounds) {
    struct Case {
        std::initializer_list<std::string_view> lines;
        std::int64_t value;
        const char* prompt_row;  // row 2 at the end
    };
    const Case cases[] = {
        {{"3"}, 3, "where d = 3"},
        {{"3.0"}, 3, "where d = 3.0"},
        {{"1"}, 1, "where d = 1"},
        {{"9"}, 9, "where d = 9"},
        {{"  6  "}, 6, "where d =   6"},
        {{"4 34"}, 4, "where d = 4 34"},
        {{"+5"}, 5, "where d = +5"},
        {{"5e-1", "2.5", "0", "10", "1e30", "-3", "7"}, 7, "where d = 7"},
        {{"9.5", "8.999", "0.9", "1e0"}, 1, "where d = 1e0"},
        {{"9.0000000000000001", "9"}, 9, "where d = 9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt_row);
        ASSERT_EQ(run_scripted(ask_for_d, typed(c.lines)), 0);
        EXPECT_EQ(entered.value(), c.value);
        EXPECT_EQ(recorded::row_text(1), "Suppose that arithmetic can be performed up to 2d digits,");
        EXPECT_EQ(recorded::row_text(2), c.prompt_row);
        EXPECT_EQ(recorded::row_text(3), "");  // the hint is gone
        EXPECT_EQ(column_after, 1);
        EXPECT_EQ(row_after, 3);
        EXPECT_EQ(recorded::transcript().size(), 2u);
    }
}

TEST(EnterBounded, RejectedAnswerIsErasedAndTheCursorWaitsAfterThePrompt) {
    // Ctrl-Break writes "^C" where the cursor stands: after the prompt, on a
    // row cleared of the longer rejected answer, with the hint unchanged.
    for (std::string_view rejected : {"2.5", "0", "10", "1e30", "-1234567"}) {
        SCOPED_TRACE(std::string(rejected));
        ASSERT_EQ(run_scripted(ask_for_d, typed({rejected}) + ctrl_break), 255);
        EXPECT_EQ(recorded::transcript(), (Rows{"Suppose that arithmetic can be performed up to 2d digits,",
                                                "where d = ^C", "1 ≤ d ≤ 9"}));
    }
    // And after several in a row.
    ASSERT_EQ(run_scripted(ask_for_d, typed({"2.5", "100", "0"}) + ctrl_break), 255);
    EXPECT_EQ(recorded::row_text(2), "where d = ^C");
    EXPECT_EQ(recorded::row_text(3), "1 ≤ d ≤ 9");
}

TEST(EnterBounded, EmptyLineIsNoAnswer) {
    // Enter on an empty line moves to the hint row, and the answer is typed
    // over the hint; rejection and acceptance then act from there.
    struct Case {
        std::initializer_list<std::string_view> lines;
        std::int64_t value;
        const char* hint_row;
        int row_after;
    };
    const Case cases[] = {
        {{"", "5"}, 5, "5 ≤ d ≤ 9", 4},
        {{"   ", "5"}, 5, "5 ≤ d ≤ 9", 4},
        {{"", "0", "4"}, 4, "0 ≤ d ≤ 9 4", 4},
        {{"", "", "6"}, 6, "1 ≤ d ≤ 9", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint_row);
        ASSERT_EQ(run_scripted(ask_for_d, typed(c.lines)), 0);
        EXPECT_EQ(entered.value(), c.value);
        EXPECT_EQ(recorded::row_text(2), "where d =");  // trailing blank trimmed
        EXPECT_EQ(recorded::row_text(3), c.hint_row);
        EXPECT_EQ(recorded::row_text(c.row_after), "");
        EXPECT_EQ(column_after, 1);
        EXPECT_EQ(row_after, c.row_after);
    }
    // After two empty lines the answer stands under the hint.
    ASSERT_EQ(run_scripted(ask_for_d, typed({"", "", "6"})), 0);
    EXPECT_EQ(recorded::row_text(4), "6");
}

TEST(EnterBounded, PromptAtAnyColumnHintAlwaysFromColumnOne) {
    static int variant = 0;
    auto body = [] {
        // Old text on the prompt row and under it.
        go_to(1, 7);
        write_text("abcdefghijklmnop");
        go_to(1, 8);
        write_text("zzzzzzzzzzzzzzzzzzzz");
        entered = mulwalk::enter_bounded(5, 7, "n = ", variant == 0 ? "0 ≤ n ≤ 99" : "", 0, 99);
        note_cursor();
    };
    variant = 0;
    ASSERT_EQ(run_scripted(body, typed({"123"}) + ctrl_break), 255);
    EXPECT_EQ(recorded::row_text(7), "abcdn = ^C");
    EXPECT_EQ(recorded::row_text(8), "0 ≤ n ≤ 99");

    ASSERT_EQ(run_scripted(body, typed({"123", "42"})), 0);
    EXPECT_EQ(entered.value(), 42);
    EXPECT_EQ(recorded::row_text(7), "abcdn = 42");
    EXPECT_EQ(recorded::row_text(8), "");
    EXPECT_EQ(column_after, 1);
    EXPECT_EQ(row_after, 8);

    // Without a hint the row under the prompt keeps its text while the
    // question waits, and is cleared once the answer is accepted.
    variant = 1;
    ASSERT_EQ(run_scripted(body, typed({"123"}) + ctrl_break), 255);
    EXPECT_EQ(recorded::row_text(7), "abcdn = ^C");
    EXPECT_EQ(recorded::row_text(8), "zzzzzzzzzzzzzzzzzzzz");
    ASSERT_EQ(run_scripted(body, typed({"123", "0"})), 0);
    EXPECT_EQ(entered.value(), 0);
    EXPECT_EQ(recorded::row_text(7), "abcdn = 0");
    EXPECT_EQ(recorded::row_text(8), "");
}

TEST(EnterBounded, BoundsAreComparedAtFullPrecision) {
    // 10^18 ± 1 and 10^18 + 0.5 are distinct from 10^18 as working values.
    auto body = [] {
        entered = mulwalk::enter_bounded(1, 1, "  a = ", "│a│ ≤ 1000000000000000000",
                                         -Whole(1000000000000000000), Whole(1000000000000000000));
    };
    struct Case {
        std::initializer_list<std::string_view> lines;
        std::int64_t value;
    };
    const Case cases[] = {
        {{"1000000000000000001", "-1000000000000000001", "1000000000000000000"}, 1000000000000000000},
        {{"1000000000000000000.5", "-1e18"}, -1000000000000000000},
        {{"999999999999999999.5", "999999999999999999"}, 999999999999999999},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run_scripted(body, typed(c.lines)), 0);
        EXPECT_EQ(entered.value(), c.value);
    }
}

TEST(EnterBounded, TextThatIsNotANumberIsRunTimeError106) {
    ASSERT_EQ(run_scripted(ask_for_d, typed({"abc"})), 106);
    EXPECT_EQ(recorded::captured_output().rfind("Runtime error 106 at ", 0), 0u)
        << recorded::captured_output();
    // The report stands on the row to which Enter moved the cursor.
    EXPECT_EQ(recorded::row_text(3).rfind("Runtime error 106 at ", 0), 0u) << recorded::row_text(3);
    EXPECT_EQ(recorded::row_text(2), "where d = abc");
}

// Rows 1..last of text; the cursor stays after the last.
void fill_rows(int last) {
    for (int row = 1; row <= last; ++row) {
        go_to(1, row);
        write_text("row " + std::to_string(row));
    }
}

TEST(PauseLine, OnRow10) {
    auto body = [] {
        fill_rows(9);
        go_to(1, 10);
        mulwalk::pause_line();
        note_cursor();
        write_text("after");
    };
    ASSERT_EQ(run_scripted(body, "x"), 0);
    EXPECT_EQ(column_after, 1);
    EXPECT_EQ(row_after, 10);
    EXPECT_EQ(recorded::history(), Rows{});
    for (int row = 1; row <= 9; ++row) EXPECT_EQ(recorded::row_text(row), "row " + std::to_string(row));
    EXPECT_EQ(recorded::row_text(10), "after");
    EXPECT_EQ(recorded::row_text(25), "");

    // While it waits: the text on row 25, the cursor after its trailing blank.
    ASSERT_EQ(run_scripted(body, std::string(1, ctrl_break)), 255);
    Rows expected;
    for (int row = 1; row <= 9; ++row) expected.push_back("row " + std::to_string(row));
    expected.insert(expected.end(), 15, "");
    expected.push_back(pause_row_broken());
    EXPECT_EQ(recorded::transcript(), expected);
}

TEST(PauseLine, ReturnsToTheColumnItWasIn) {
    auto body = [] {
        fill_rows(3);
        mulwalk::pause_line();
        note_cursor();
        write_text("+");
    };
    ASSERT_EQ(run_scripted(body, " "), 0);
    EXPECT_EQ(column_after, 6);
    EXPECT_EQ(row_after, 3);
    EXPECT_EQ(recorded::row_text(3), "row 3+");
    EXPECT_EQ(recorded::row_text(25), "");
}

TEST(PauseLine, OnRow25TheTextMovesUpFirst) {
    auto body = [] {
        fill_rows(25);  // the cursor ends in column 7 of row 25
        mulwalk::pause_line();
        note_cursor();
        write_text("X");
    };
    ASSERT_EQ(run_scripted(body, " "), 0);
    EXPECT_EQ(column_after, 7);
    EXPECT_EQ(row_after, 24);
    EXPECT_EQ(recorded::history(), Rows{"row 1"});
    EXPECT_EQ(recorded::row_text(1), "row 2");
    EXPECT_EQ(recorded::row_text(23), "row 24");
    EXPECT_EQ(recorded::row_text(24), "row 25X");
    EXPECT_EQ(recorded::row_text(25), "");

    // Nothing is lost under the pause text.
    ASSERT_EQ(run_scripted(body, std::string(1, ctrl_break)), 255);
    Rows expected;
    for (int row = 1; row <= 25; ++row) expected.push_back("row " + std::to_string(row));
    expected.push_back(pause_row_broken());
    EXPECT_EQ(recorded::transcript(), expected);
}

TEST(PauseLine, AnExtendedKeyEndsOnePauseOnly) {
    static int pauses_done = 0;
    auto body = [] {
        pauses_done = 0;
        mulwalk::pause_line();
        ++pauses_done;
        mulwalk::pause_line();
        ++pauses_done;
    };
    struct Case {
        std::string keys;
        int exit_code, pauses;
    };
    const Case cases[] = {
        {keys({key::up}), -1, 1},          // an arrow: its scan code is no second key
        {keys({key::up, key::f1}), 0, 2},  // an arrow, then F1
        {keys({key::up, 'x'}), 0, 2},     {"xy", 0, 2}, {"x", -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run_scripted(body, c.keys), c.exit_code);
        EXPECT_EQ(pauses_done, c.pauses);
    }
}

// least_residue's arguments for a body, and its result.
Whole residue_a, residue_m, residue;
bool returned = false;
void take_residue() {
    returned = false;
    residue = mulwalk::least_residue(residue_a, residue_m);
    returned = true;
}

TEST(LeastResidue, Values) {
    struct Case {
        std::int64_t a, m, r;
    };
    const Case cases[] = {
        {1234, 97, 70},
        {-5678, 97, 45},
        {-8, 13, 5},
        {0, 1, 0},
        {-1, 1, 0},
        {5, 10, 5},    // 0.5 goes to 0
        {15, 10, 5},   // 1.5 goes to 2: r = -5, then + 10
        {-15, 10, 5},  // -1.5 goes to -2
        {-5, 10, 5},
        {1000000000000000000, 333333333333333333, 1},
        {-1000000000000000000, 333333333333333333, 333333333333333332},
        {-1, 1000000000000000000, 999999999999999999},
        {999999999999999999, 1000000000000000000, 999999999999999999},
    };
    for (const Case& c : cases) {
        residue_a = c.a;
        residue_m = c.m;
        ASSERT_EQ(run_scripted(take_residue, ""), 0);
        EXPECT_TRUE(returned);
        EXPECT_EQ(residue.value(), c.r) << c.a << " mod " << c.m;
        EXPECT_EQ(exact::residue(c.a, c.m), c.r);
        EXPECT_EQ(recorded::transcript(), Rows{});
    }
}

TEST(LeastResidue, AgreesWithExactArithmetic) {
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        const std::int64_t limit = 1000000000000000000;
        std::int64_t m = std::uniform_int_distribution<std::int64_t>(1, i % 2 ? 1000 : limit)(random);
        std::int64_t a = std::uniform_int_distribution<std::int64_t>(-limit, limit)(random);
        residue_a = a;
        residue_m = m;
        ASSERT_EQ(run_scripted(take_residue, ""), 0);
        ASSERT_EQ(residue.value(), exact::residue(a, m)) << a << " mod " << m;
    }
}

TEST(LeastResidue, StopsForAModulusOutOfRange) {
    struct Case {
        std::int64_t m;
        const char* message;
    };
    const Case cases[] = {
        {0, "The modulus 0 must be positive."},
        {-7, "The modulus -7 must be positive."},
        {1000000000000000001, "The modulus 1000000000000000000 must not exceed 1E18."},
        {2000000000000000000, "The modulus 2000000000000000000 must not exceed 1E18."},
        {INT64_MAX, "The modulus 9223372036854775810 must not exceed 1E18."},
    };
    for (const Case& c : cases) {
        residue_a = 5;
        residue_m = c.m;
        ASSERT_EQ(run_scripted(take_residue, ""), 0);
        EXPECT_FALSE(returned);
        EXPECT_EQ(recorded::transcript(), Rows{c.message});
        EXPECT_EQ(cursor_column(), 1);
        EXPECT_EQ(cursor_row(), 2);
    }
}

}  // namespace
