// The walkthrough as the user sees it: the question screens, the direct path,
// the reduction loop row by row with its pauses, and its edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "mulwalk/walkthrough.hpp"
#include "tests/mulwalk_script.hpp"
#include "tests/support/screens.hpp"
#include "tests/support/scripted.hpp"

namespace {

using namespace mulwalk_script;

// Marks the place of a pause in a list of expected rows, as in the golden
// screens of tests/screens/.
const std::string pause = "(pause)";

// The marks stand in expected lists only and never on the screen, so they must come out before a
// list is compared with a transcript.
Rows without_pauses(const Rows& rows) {
    Rows plain;
    for (const std::string& row : rows)
        if (row != pause) plain.push_back(row);
    return plain;
}

// Runs the program with the answers, then `pauses` pause keys and Ctrl-Break.
int run_until_break(std::initializer_list<std::string_view> lines, int pauses) {
    // Ctrl-Break is the last key, so it strikes whatever the program waits for next. With 0 pause
    // keys that is the question after the answers given, or the first pause if all four are given.
    return run_scripted(mulwalk::run, typed(lines) + pause_keys(pauses) + ctrl_break);
}

// Runs the whole program and checks that it writes `expected` (rows with the
// pauses marked) and waits at exactly the marked places: with k pause keys
// given, Ctrl-Break lands on the pause row right after the k-th mark.
void expect_run(std::initializer_list<std::string_view> lines, const Rows& expected) {
    // This first run goes through to the end, so a wrong row is reported once here rather than
    // only through the pause checks below.
    ASSERT_EQ(run_scripted(mulwalk::run, answers(lines)), 0);
    EXPECT_EQ(recorded::transcript(), without_pauses(expected));
    // Nothing may be left on the bottom row once the run is over.
    EXPECT_EQ(recorded::row_text(25), "");

    // Counts the marks already passed, which is also the number of pause keys needed to reach the
    // next one: none for the first mark, one for the second.
    int pauses = 0;
    for (std::size_t at = 0; at < expected.size(); ++at) {
        if (expected[at] != pause) continue;
        // The message quotes the row before the mark, so a list must not begin with a mark: at 0
        // the index would wrap around.
        SCOPED_TRACE("pause " + std::to_string(pauses + 1) + " after row \"" + expected[at - 1] + "\"");
        // Each mark gets a new run from the start. A result of 255 means that Ctrl-Break ended the
        // program, so it was still waiting for a key at this point.
        ASSERT_EQ(run_until_break(lines, pauses), 255);
        Rows shown = recorded::transcript();
        ASSERT_FALSE(shown.empty());
        // The last row written must be the pause row with the break on it. If the program were
        // waiting at a question instead, another row would stand here.
        EXPECT_EQ(shown.back(), pause_row_broken());
        shown.pop_back();
        // Blank rows between the text and the pause row are part of the transcript. They depend on
        // how full the screen is and say nothing about the place of the pause.
        trim_trailing_empty(shown);
        // The rows up to this mark, with the earlier marks taken out, are all that the program may
        // have written by now.
        Rows before =
            without_pauses(Rows(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(at)));
        // The expected rows need the same trimming, since a list may hold an empty row just before
        // a mark, as in ResidueZeroOnEntryMakesNoPass. Trimming one side alone would make equal
        // screens differ.
        trim_trailing_empty(before);
        EXPECT_EQ(shown, before);
        ++pauses;
    }
    // Every pause is marked: the program ends after the last one.
    ASSERT_EQ(run_scripted(mulwalk::run, typed(lines) + pause_keys(pauses)), 0);
    // With one key fewer the run must not finish, and run_scripted gives -1 instead of an exit
    // code. Together with the run before, this fixes the exact number of pauses. It also means
    // that the list needs at least one mark, or the count here would be negative.
    ASSERT_EQ(run_scripted(mulwalk::run, typed(lines) + pause_keys(pauses - 1)), -1);
}

TEST(MulwalkQuestions, AskForDWithItsHint) {
    // Ctrl-Break is the only key, so the run stops inside the first question. The ^C shows where
    // the cursor stood, and the hint for the range is already written below it.
    ASSERT_EQ(run_scripted(mulwalk::run, std::string(1, ctrl_break)), 255);
    EXPECT_EQ(recorded::transcript(), (Rows{"Suppose that arithmetic can be performed up to 2d digits,",
                                            "where d = ^C", "1 ≤ d ≤ 9"}));
}

// For each d the run is broken off at a, then at b, then at m. Each question has its hint on the
// row below, and the next question takes over that row, so the row numbers move down by one each
// time.
TEST(MulwalkQuestions, AskForABAndMUnderEachOtherWithBoundsFromD) {
    struct Case {
        const char* d;
        std::string limit_text, max_m_text;
    };
    // The limit is 10^(2d) and the largest m is a third of it, rounded down: for d = 1, 100 and
    // 100/3 = 33. So g = [limit/m] is at least 3 for every m that is accepted.
    const Case cases[] = {
        {"1", "100", "33"},
        {"2", "10000", "3333"},
        {"3", "1000000", "333333"},
        {"9", "1000000000000000000", "333333333333333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("d = ") + c.d);
        ASSERT_EQ(run_until_break({c.d}, 0), 255);
        // The answer to d clears the screen. Its question is then found in the history, without
        // the hint, and the rows of the new screen count from 1 again.
        EXPECT_EQ(recorded::history(), (Rows{"Suppose that arithmetic can be performed up to 2d digits,",
                                             std::string("where d = ") + c.d}));
        EXPECT_EQ(recorded::row_text(1), "Will find a*b (mod m) where");
        EXPECT_EQ(recorded::row_text(2), "  a = ^C");
        EXPECT_EQ(recorded::row_text(3), "│a│ ≤ " + c.limit_text);

        // The answer -7 also shows that a negative factor is accepted, as the hint with │a│
        // promises.
        ASSERT_EQ(run_until_break({c.d, "-7"}, 0), 255);
        EXPECT_EQ(recorded::row_text(2), "  a = -7");
        EXPECT_EQ(recorded::row_text(3), "  b = ^C");
        EXPECT_EQ(recorded::row_text(4), "│b│ ≤ " + c.limit_text);

        ASSERT_EQ(run_until_break({c.d, "-7", "8"}, 0), 255);
        EXPECT_EQ(recorded::row_text(3), "  b = 8");
        EXPECT_EQ(recorded::row_text(4), "    m = ^C");
        EXPECT_EQ(recorded::row_text(5), "1 ≤ m ≤ " + c.max_m_text);
    }
}

TEST(MulwalkQuestions, AnswersOutsideTheBoundsOfDAreAskedAgain) {
    // 1e18 + 1 is above │a│ ≤ 10^18 for d = 9; 0 and 333333333333333334 are
    // outside 1 ≤ m ≤ 333333333333333333.
    ASSERT_EQ(run_scripted(mulwalk::run,
                           answers({"9", "1000000000000000001", "-1000000000000000000", "1000000000000000000",
                                    "0", "333333333333333334", "333333333333333333"})),
              0);
    // Rejected answers leave no row behind: a shows the second number typed, b the third, and m
    // the last one after two refusals. Rows 0 and 1 hold the question for d from before the clear.
    Rows rows = recorded::transcript();
    // Stops the test here if the run wrote too little, since the lines below index into the rows.
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(rows[2], "Will find a*b (mod m) where");
    EXPECT_EQ(rows[3], "  a = -1000000000000000000");
    EXPECT_EQ(rows[4], "  b = 1000000000000000000");
    EXPECT_EQ(rows[5], "    m = 333333333333333333");
    EXPECT_EQ(rows[6], "We first reduce a and b (mod m),");
}

TEST(MulwalkDirect, ScreenOfTheDirectPath) {
    ASSERT_EQ(run_scripted(mulwalk::run, answers({"2", "1234", "-5678", "97"})), 0);
    // The screen after the question for d, and above it that question's,
    // which the clear sent into the history.
    const Rows run = golden_screen("mulwalk_direct_path");
    // This row opens the second screen, so it splits the golden run in two: what lies before it
    // must be in the history, what follows must be on the screen.
    const auto cleared = std::find(run.begin(), run.end(), "Will find a*b (mod m) where");
    ASSERT_NE(cleared, run.end());
    const Rows screen = without_pauses(Rows(cleared, run.end()));
    // All 25 rows are checked, not just those with text, so anything left over below the result,
    // such as a pause row, makes the test fail.
    for (int row = 1; row <= 25; ++row) {
        std::size_t at = static_cast<std::size_t>(row) - 1;
        EXPECT_EQ(recorded::row_text(row), at < screen.size() ? screen[at] : "") << "row " << row;
    }
    // These rows are compared as they are, so the golden run can have no pause mark before the
    // clear.
    EXPECT_EQ(recorded::history(), Rows(run.begin(), cleared));
    EXPECT_EQ(cursor_column(), 1);
    // The result is on row 16 and its line is ended, so the cursor waits at the start of the row
    // below.
    EXPECT_EQ(cursor_row(), 17);
}

// The same run as above, but here the places where it waits are checked. The test above compares
// only the final screen.
TEST(MulwalkDirect, PausesAfterTheReductionAndAtTheEnd) {
    expect_run({"2", "1234", "-5678", "97"}, golden_screen("mulwalk_direct_path"));
}

TEST(MulwalkLoop, WorkedExampleRowByRowWithItsPauses) {
    // Two passes of the loop.
    expect_run({"1", "12", "5", "13"}, golden_screen("mulwalk_reduction_loop"));
}

// 26 is 2*13, so a' is 0 before the loop starts. The program still explains g and makes its
// pauses, then gives the result from the initial s = 0: 26*5 = 130 = 10*13.
TEST(MulwalkLoop, ResidueZeroOnEntryMakesNoPass) {
    expect_run({"1", "26", "5", "13"}, {
                                           "Suppose that arithmetic can be performed up to 2d digits,",
                                           "where d = 1",
                                           "Will find a*b (mod m) where",
                                           "  a = 26",
                                           "  b = 5",
                                           "    m = 13",
                                           "We first reduce a and b (mod m),",
                                           "a ≡ a' (mod m)   26 ≡ 0 (mod 13),",
                                           "b ≡ b' (mod m)   5 ≡ 5 (mod 13).",
                                           "",
                                           pause,
                                           "We now continue with a' and b' in place of a and b.",
                                           "We can perform integer arithmetic on numbers up to 100.",
                                           "We set g = [100/m], so that g*m ≤ 100.",
                                           "   g = 7",
                                           "   g*m = 7*13 = 91",
                                           "              ≤ 100.",
                                           "We seek to evaluate a*b + s (mod m), where initially s = 0.",
                                           "",
                                           pause,
                                           "Since a' = 0, s' is the desired number:",
                                           "26*5 ≡ 0 (mod 13)",
                                           pause,
                                       });
}

// Rows that must appear one after the other somewhere in a run.
struct RowsCase {
    const char* what;
    // The list only refers to its answers. They live as long as the array of cases initialised
    // with them, so a case should be passed by reference and not kept beyond that array.
    std::initializer_list<std::string_view> lines;
    // Must hold at least one row, because the failure message quotes the first.
    Rows rows;
};

// Looks for the rows as one unbroken run anywhere in the transcript, so a case can test one step
// without spelling out the whole walkthrough.
void expect_rows(const RowsCase& c) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run_scripted(mulwalk::run, answers(c.lines)), 0);
    Rows shown = recorded::transcript();
    EXPECT_TRUE(contains_run(shown, c.rows)) << "rows not found, first: " << c.rows.front();
}

TEST(MulwalkLoop, GIsTheFloorOfLimitOverM) {
    // Rounding to nearest would break g*m ≤ limit: 100/13 = 7.69 would give 8, and 8*13 = 104. The
    // other cases cover exact division and both ends of the loop's range of m, where g is largest
    // (m = 10^d gives g = 10^d) and smallest (g = 3).
    const RowsCase cases[] = {
        {"100/13 rounds up to 8",
         {"1", "5", "5", "13"},
         {"   g = 7", "   g*m = 7*13 = 91", "              ≤ 100."}},
        {"100/15 rounds up to 7",
         {"1", "5", "5", "15"},
         {"   g = 6", "   g*m = 6*15 = 90", "              ≤ 100."}},
        {"m divides limit",
         {"1", "5", "5", "20"},
         {"   g = 5", "   g*m = 5*20 = 100", "              ≤ 100."}},
        {"m = root",
         {"2", "5", "5", "100"},
         {"   g = 100", "   g*m = 100*100 = 10000", "                 ≤ 10000."}},
        {"m = max_m", {"1", "5", "5", "33"}, {"   g = 3", "   g*m = 3*33 = 99", "              ≤ 100."}},
        {"m = max_m, d = 9",
         {"9", "5", "5", "333333333333333333"},
         {"   g = 3", "   g*m = 3*333333333333333333 = 999999999999999999",
          "                              ≤ 1000000000000000000."}},
        {"m = root, d = 9",
         {"9", "5", "5", "1000000000"},
         {"   g = 1000000000", "   g*m = 1000000000*1000000000 = 1000000000000000000",
          "                               ≤ 1000000000000000000."}},
    };
    for (const RowsCase& c : cases) expect_rows(c);
}

// At a tie both neighbours leave a remainder of the same size, 6 = 1*4 + 2 = 2*4 - 2, so only the
// printed row shows which was chosen. A negative r is written with a minus sign in place of the
// plus, and r = 0 keeps the plus.
TEST(MulwalkLoop, QuotientsRoundToNearestTiesToEven) {
    // With d = 1 and m = 25, g = 4.
    const RowsCase cases[] = {
        {"6/4 = 1.5 goes to 2", {"1", "6", "3", "25"}, {"a = a'*g + r    6 = 2*4 - 2"}},
        {"10/4 = 2.5 goes to 2", {"1", "10", "3", "25"}, {"a = a'*g + r    10 = 2*4 + 2"}},
        {"14/4 = 3.5 goes to 4", {"1", "14", "3", "25"}, {"a = a'*g + r    14 = 4*4 - 2"}},
        {"2/4 = 0.5 goes to 0", {"1", "2", "3", "25"}, {"a = a'*g + r    2 = 0*4 + 2"}},
        {"7/4 rounds up", {"1", "7", "3", "25"}, {"a = a'*g + r    7 = 2*4 - 1"}},
        {"r = 0",
         {"1", "8", "3", "25"},
         {"a = a'*g + r    8 = 2*4 + 0", "", "Hence a*b + s = (a'*g + r)*b + s = a'*(g*b) + (r*b + s)."}},
        {"r = 0 times b",
         {"1", "8", "3", "25"},
         {"  r*b + s                   0*3 + 0", "= ...                     = 0"}},
    };
    for (const RowsCase& c : cases) expect_rows(c);
}

TEST(MulwalkLoop, ReducedProductAlignsUnderItsEqualsSign) {
    // The ≡ of the second row has to stand under the second = of the first, however long the
    // product is. In the long case b is m - 1, so g*b = 3m - 3 leaves m - 3, and the second row
    // runs over by six characters.
    const RowsCase cases[] = {
        {"column 26",
         {"2", "3", "57", "100"},
         {"g*b = ...          100*57 = 5700", "    ≡ b' (mod m)          ≡ 0 (mod 100)."}},
        {"d = 9, wrapped after column 80",
         {"9", "999999999", "333333333333333332", "333333333333333333"},
         {"g*b = ...          3*333333333333333332 = 999999999999999996",
          "    ≡ b' (mod m)                        ≡ 333333333333333330 (mod 33333333333333", "3333)."}},
    };
    for (const RowsCase& c : cases) expect_rows(c);
}

// The change comes at m = 10^d. Residues below that have a product below 10^(2d), which fits the
// 2d digits directly. Each d is tried just below the boundary and exactly on it.
TEST(MulwalkPath, DirectBelowRootLoopFromRootOn) {
    struct Case {
        std::initializer_list<std::string_view> lines;
        bool direct;
    };
    const Case cases[] = {
        {{"1", "7", "8", "9"}, true},           {{"1", "7", "8", "10"}, false},
        {{"2", "7", "8", "99"}, true},          {{"2", "7", "8", "100"}, false},
        {{"1", "7", "8", "1"}, true},           {{"9", "7", "8", "999999999"}, true},
        {{"9", "7", "8", "1000000000"}, false},
    };
    for (const Case& c : cases) {
        // The answers are in the order d, a, b, m, so the fourth is the modulus.
        SCOPED_TRACE("m = " + std::string(*(c.lines.begin() + 3)));
        ASSERT_EQ(run_scripted(mulwalk::run, answers(c.lines)), 0);
        Rows shown = recorded::transcript();
        // Each path has a row that the other does not write. Counting both shows that the right
        // path ran and also that the other one did not. The loop's row comes after its last pass,
        // so it appears once however many passes there are.
        long direct_rows = count_rows(shown, "and reduce this (mod m).");
        long loop_rows = count_rows(shown, "Since a' = 0, s' is the desired number:");
        EXPECT_EQ(direct_rows, c.direct ? 1 : 0);
        EXPECT_EQ(loop_rows, c.direct ? 0 : 1);
    }
}

TEST(MulwalkPath, ClosingLineShowsTheEnteredFactors) {
    struct Case {
        std::initializer_list<std::string_view> lines;
        Rows rows;
    };
    // Residues are not negative: -8 becomes 5 (mod 13). The closing line must still show the
    // numbers as entered, -8*100 and not 5*9, although both leave 6. With m = 1 everything reduces
    // to 0.
    const Case cases[] = {
        {{"1", "7", "-8", "1"}, {"a ≡ a' (mod m)   7 ≡ 0 (mod 1),", "b ≡ b' (mod m)   -8 ≡ 0 (mod 1)."}},
        {{"1", "7", "-8", "1"}, {"  s ≡ s' (mod m)   0 ≡ 0 (mod 1).", "", "7*-8 ≡ 0 (mod 1)"}},
        {{"1", "-8", "100", "13"},
         {"a ≡ a' (mod m)   -8 ≡ 5 (mod 13),", "b ≡ b' (mod m)   100 ≡ 9 (mod 13)."}},
        {{"1", "-8", "100", "13"}, {"Since a' = 0, s' is the desired number:", "-8*100 ≡ 6 (mod 13)"}},
        {{"9", "-1000000000000000000", "3", "7"},
         {"a ≡ a' (mod m)   -1000000000000000000 ≡ 6 (mod 7),", "b ≡ b' (mod m)   3 ≡ 3 (mod 7)."}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run_scripted(mulwalk::run, answers(c.lines)), 0);
        EXPECT_TRUE(contains_run(recorded::transcript(), c.rows)) << c.rows.front();
    }
}

TEST(MulwalkPath, LongClosingLineWrapsAtColumn80) {
    ASSERT_EQ(run_scripted(mulwalk::run, answers({"9", "-1000000000000000000", "-999999999999999998",
                                                  "333333333333333333"})),
              0);
    Rows shown = recorded::transcript();
    ASSERT_GE(shown.size(), 3u);
    // With m the modulus, 10^18 = 3m + 1 and 999999999999999998 = 3m - 1, so the factors reduce to
    // -1 and 1 and the result is m - 1.
    const std::string line =
        "-1000000000000000000*-999999999999999998 ≡ 333333333333333332 (mod 333333333333333333)";
    // The split is a byte offset, but the screen wraps by cells. The ≡ takes three bytes and one
    // cell, so only bytes that begin a character are counted. Here 80 cells are 82 bytes, and the
    // last six characters go to the next row.
    std::size_t split = 0;
    for (std::size_t cells_seen = 0; cells_seen < 80; ++split)
        if ((static_cast<unsigned char>(line[split]) & 0xC0) != 0x80) ++cells_seen;
    while ((static_cast<unsigned char>(line[split]) & 0xC0) == 0x80) ++split;
    EXPECT_EQ(shown[shown.size() - 3], "Since a' = 0, s' is the desired number:");
    EXPECT_EQ(shown[shown.size() - 2], line.substr(0, split));
    EXPECT_EQ(shown[shown.size() - 1], line.substr(split));
}

TEST(MulwalkLoop, ProgressRowsFollowEveryPassButTheLast) {
    // g = 3 with a = m - 1 is the longest walk there is.
    ASSERT_EQ(run_scripted(mulwalk::run, answers({"9", "333333333333333332", "2", "333333333333333333"})), 0);
    Rows shown = recorded::transcript();
    // The 38th pass brings a' to 0, so it is followed by the closing lines instead of the two
    // progress rows. These therefore appear once less, 37 times.
    EXPECT_EQ(count_rows(shown, "We divide g into a, obtaining a quotient a' and a remainder r."), 38);
    EXPECT_EQ(count_rows(shown, "We have made progress, since a' < a/g + 1."), 37);
    EXPECT_EQ(count_rows(shown, "We set a = a', b = b', s = s', and repeat."), 37);
    ASSERT_GE(shown.size(), 4u);
    // a*b = (m - 1)*2 ≡ m - 2.
    EXPECT_EQ(shown.back(), "333333333333333332*2 ≡ 333333333333333331 (mod 333333333333333333)");
    EXPECT_EQ(shown[shown.size() - 2], "Since a' = 0, s' is the desired number:");
    EXPECT_EQ(shown[shown.size() - 3], "");
    // The last b' is read from the program's own variable, which still holds it after the run. As
    // a' is 0, its term adds nothing and s' alone is the result.
    EXPECT_EQ(shown[shown.size() - 4], "≡ a'*b' + s' (mod m)        ≡ 0*" +
                                           std::to_string(mulwalk::b.value()) + " + 333333333333333331");
}

TEST(MulwalkErrors, TextThatIsNotANumberEndsWithRunTimeError106) {
    struct Case {
        const char* what;
        std::string keys;
        // The row below the question being answered, since Enter has already moved the cursor
        // down.
        int report_row;
    };
    // The question for d and the one for a are both on row 2 of their screens, so the report is on
    // row 3. The one for m is on row 4, and the rejected 0 does not shift it, so that report is on
    // row 5.
    const Case cases[] = {
        {"for d", typed({"abc"}), 3},
        {"for a", typed({"2", "12abc"}), 3},
        {"for m after a rejected answer", typed({"1", "5", "5", "0", "1..2"}), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(run_scripted(mulwalk::run, c.keys), 106);
        // rfind with position 0 tests only whether the text begins this way. The address after
        // "at" is left open.
        EXPECT_EQ(recorded::captured_output().rfind("Runtime error 106 at ", 0), 0u)
            << recorded::captured_output();
        EXPECT_EQ(recorded::row_text(c.report_row).rfind("Runtime error 106 at ", 0), 0u)
            << recorded::row_text(c.report_row);
    }
}

// The program keeps its values in variables that outlive a run, so a second run in the same
// process could pick up what the first left behind.
TEST(MulwalkRuns, EveryRunStartsAfresh) {
    // A long loop run first, then a direct one: nothing of the first shows.
    ASSERT_EQ(run_scripted(mulwalk::run, answers({"9", "123456789012345678", "5", "333333333333333333"})), 0);
    ASSERT_EQ(run_scripted(mulwalk::run, answers({"2", "1234", "-5678", "97"})), 0);
    EXPECT_EQ(recorded::row_text(16), "1234*-5678 ≡ 46 (mod 97)");
    // 1234 ≡ 70 and -5678 ≡ 45 (mod 97), and 70*45 = 3150 = 32*97 + 46.
    EXPECT_EQ(mulwalk::s.value(), 46);
    // The first run had d = 9 and a limit of 10^18. These values all derive from d and must have
    // been worked out anew for d = 2.
    EXPECT_EQ(mulwalk::limit.value(), 10000);
    EXPECT_EQ(mulwalk::max_m.value(), 3333);
    EXPECT_EQ(mulwalk::limit_text, "10000");
    EXPECT_EQ(mulwalk::d, 2);
}

}  // namespace
