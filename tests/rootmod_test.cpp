// rootmod as the user sees it: the questions, the trace with its raised
// exponents and its table, the stops, and the answer line.
#include "rootmod/rootmod.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "tests/support/screens.hpp"
#include "tests/support/scripted.hpp"

namespace {

using Rows = std::vector<std::string>;

const std::string table_header = "       n   k   k'      r       b       c";

// Runs the whole program with the two answers typed, each ended by Enter.
int run_with(const std::string& a_text, const std::string& p_text) {
    return run_scripted(rootmod::run, a_text + '\r' + p_text + '\r');
}

Rows last_rows(const Rows& rows, std::size_t count) {
    if (rows.size() < count) return rows;
    return Rows(rows.end() - static_cast<std::ptrdiff_t>(count), rows.end());
}

std::string describe(const Rows& rows) {
    std::string text;
    for (const std::string& row : rows) text += "|" + row + "\n";
    return text;
}

// The whitespace-separated fields of a table row.
std::vector<std::string> fields(const std::string& row) {
    std::istringstream in(row);
    std::vector<std::string> out;
    for (std::string field; in >> field;) out.push_back(field);
    return out;
}

TEST(RootmodScreen, TwoModuloSeventeenWholeScreen) {
    ASSERT_EQ(run_with("2", "17"), 0);
    const Rows expected = golden_screen("rootmod_root_of_2_mod_17");
    EXPECT_EQ(recorded::transcript(), expected);
    // The program ends at the start of the row after the answer.
    EXPECT_EQ(cursor_column(), 1);
    EXPECT_EQ(cursor_row(), static_cast<int>(expected.size()) + 1);
}

TEST(RootmodScreen, TenModuloThirteenSearchesOnAndMakesOnePass) {
    ASSERT_EQ(run_with("10", "13"), 0);
    const Rows rows = recorded::transcript();
    const Rows expected_end = {
        "10002 is a quadratic nonresidue (mod 13).",
        "           3                        2",
        "Hence 10002  ≡ 8 (mod 13)has order 2",
        "",
        "z = 10002, k = 2 m = 3 c = 8",
        "",
        table_header,
        "",
        "      12   2   1       9       8      12",
        "       1   1   0       7",
        "6² ≡ 10 (mod 13)",
    };
    EXPECT_EQ(last_rows(rows, expected_end.size()), expected_end) << describe(rows);
}

TEST(RootmodScreen, ApproximationAlreadyARootWritesNoSearchAndNoTable) {
    ASSERT_EQ(run_with("3", "11"), 0);
    EXPECT_EQ(recorded::transcript(), (Rows{
                                          "Enter a = 3",
                                          "Enter p = 11",
                                          "",
                                          "      1",
                                          "10 = 2 ∙5",
                                          "",
                                          "         3",
                                          "Put r ≡ 3  (mod 11)",
                                          "",
                                          "Then 5² ≡ 1∙3 (mod 11)",
                                          "5² ≡ 3 (mod 11)",
                                      }));
}

TEST(RootmodScreen, OneIsItsOwnRootAfterTheFirstTwoBlocks) {
    struct Case {
        const char* p;
        Rows trace;
    };
    const Case cases[] = {
        {"3",
         {"", "     1", "2 = 2 ∙1", "", "         1", "Put r ≡ 1  (mod 3)", "", "Then 1² ≡ 1∙1 (mod 3)"}},
        {"97",
         {"", "      5", "96 = 2 ∙3", "", "         2", "Put r ≡ 1  (mod 97)", "", "Then 1² ≡ 1∙1 (mod 97)"}},
        // A nine-digit exponent leaves a gap nine cells wide on the base row.
        {"1000000007",
         {"", "              1", "1000000006 = 2 ∙500000003", "", "         250000002",
          "Put r ≡ 1          (mod 1000000007)", "", "Then 1² ≡ 1∙1 (mod 1000000007)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        ASSERT_EQ(run_with("1", c.p), 0);
        Rows expected = {"Enter a = 1", std::string("Enter p = ") + c.p};
        expected.insert(expected.end(), c.trace.begin(), c.trace.end());
        expected.push_back(std::string("1² ≡ 1 (mod ") + c.p + ")");
        EXPECT_EQ(recorded::transcript(), expected);
    }
}

struct StopCase {
    const char* a;
    const char* p;
    Rows tail;  // the last rows of the screen: what leads up to the stop, and the stop
};

TEST(RootmodStops, EachStopWritesItsLinesAndEndsWithoutAnAnswer) {
    const StopCase cases[] = {
        {"2",
         "13",
         {table_header, "", "2 is a quadratic nonresidue of 13", "(assuming that 13 really is prime)."}},
        {"2",
         "3",
         {table_header, "", "2 is a quadratic nonresidue of 3", "(assuming that 3 really is prime)."}},
        {"5",
         "15",
         {"Then 10² ≡ 5∙5 (mod 15)", "p = 15 is composite", "because 10001^((p-1)/2) ≡ 11 (mod p),",
          "not ±1 (mod p) as it should be."}},
        {"2",
         "91",
         {table_header, "", "p = 91 is composite", "because 2^(p-1) ≡ 64 (mod p),",
          "not 1 as it should be."}},
        {"3",
         "91",
         {table_header, "", "p = 91 is composite", "because 27² ≡ 1 (mod p)",
          "but 27 is not ≡ ±1 (mod p) as it should be."}},
        {"1", "4", {"Enter a = 1", "Enter p = 4", "4 is composite because 4 is even."}},
        {"1", "-3", {"", "      2", "-4 = 2 ∙-1", "Exponent -1 must be  non-negative."}},
        {"5",
         "25",
         {"Then 0² ≡ 0∙5 (mod 25)", "The algorithm produced an incorrect answer.",
          "Are you SURE that 25 is prime?"}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(std::string("a = ") + c.a + ", p = " + c.p);
        ASSERT_EQ(run_with(c.a, c.p), 0);
        const Rows rows = recorded::transcript();
        EXPECT_EQ(last_rows(rows, c.tail.size()), c.tail) << describe(rows);
        // Each line of a stop is ended; the program ends on a fresh row.
        EXPECT_EQ(cursor_column(), 1);
        EXPECT_EQ(cursor_row(), static_cast<int>(rows.size()) + 1);
    }
}

TEST(RootmodStops, ZeroResidueIsAnsweredBeforeTheEvenTest) {
    ASSERT_EQ(run_with("8", "4"), 0);
    EXPECT_EQ(recorded::transcript(), (Rows{"Enter a = 8", "Enter p = 4", "0² ≡ 8 (mod 4)"}));
}

// Moduli q*r with q - 1 = 2^e*s and r - 1 = 2^(e+2)*s, q and r prime, pass
// Euler's criterion for their z and the test of the square roots of 1 for
// these a, and then a pass leaves the order of b where it was (p = 148417 =
// 193 * 769 with a = 3 among them). The table stops at that row and p is
// declared composite.
TEST(RootmodStops, PassThatLeavesTheOrderOfBEndsTheTableAndNamesPComposite) {
    const StopCase cases[] = {
        {"3",
         "148417",
         {"p = 148417 is composite", "because the order of b did not fall,", "as it must when p is prime."}},
        {"2",
         "390937",
         {"p = 390937 is composite", "because the order of b did not fall,", "as it must when p is prime."}},
        {"10",
         "642001",
         {"p = 642001 is composite", "because the order of b did not fall,", "as it must when p is prime."}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(std::string("a = ") + c.a + ", p = " + c.p);
        ASSERT_EQ(run_with(c.a, c.p), 0);
        const Rows rows = recorded::transcript();
        ASSERT_GE(rows.size(), 7u) << describe(rows);
        EXPECT_EQ(last_rows(rows, 3), c.tail) << describe(rows);

        // The table: header, empty row, full rows, then the row of the last
        // pass, whose b is not 1 and whose k' equals its k.
        std::size_t header = 0;
        while (header < rows.size() && rows[header] != table_header) ++header;
        ASSERT_LT(header + 3, rows.size() - 3) << describe(rows);
        EXPECT_EQ(rows[header + 1], "");
        const std::size_t last = rows.size() - 4;
        for (std::size_t i = header + 2; i < last; ++i) {
            SCOPED_TRACE(rows[i]);
            ASSERT_EQ(fields(rows[i]).size(), 6u);
            // Each pass starts from the k' of the row before as its k, and
            // lowers k' below it until the last.
            EXPECT_EQ(fields(rows[i + 1])[1], fields(rows[i])[2]);
            if (i + 1 < last) {
                EXPECT_LT(std::stoi(fields(rows[i + 1])[2]), std::stoi(fields(rows[i + 1])[1]));
            }
        }
        const std::vector<std::string> final_row = fields(rows[last]);
        ASSERT_EQ(final_row.size(), 4u) << rows[last];
        EXPECT_NE(final_row[0], "1");
        EXPECT_EQ(final_row[1], final_row[2]);
        EXPECT_EQ(cursor_column(), 1);
        EXPECT_EQ(cursor_row(), static_cast<int>(rows.size()) + 1);
    }
}

TEST(RootmodAnswer, LastLineShowsAAndPAsEntered) {
    struct Case {
        const char* a;
        const char* p;
        const char* line;
        bool traced;
    };
    const Case cases[] = {
        {"10", "13", "6² ≡ 10 (mod 13)", true},  {"-3", "13", "6² ≡ -3 (mod 13)", true},
        {"23", "13", "6² ≡ 23 (mod 13)", true},  {"3", "2", "1² ≡ 3 (mod 2)", false},
        {"26", "13", "0² ≡ 26 (mod 13)", false}, {"0", "13", "0² ≡ 0 (mod 13)", false},
        {"7", "1", "0² ≡ 7 (mod 1)", false},     {"7", "-1", "0² ≡ 7 (mod -1)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("a = ") + c.a + ", p = " + c.p);
        ASSERT_EQ(run_with(c.a, c.p), 0);
        const Rows rows = recorded::transcript();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back(), c.line);
        if (!c.traced) {
            EXPECT_EQ(rows, (Rows{std::string("Enter a = ") + c.a, std::string("Enter p = ") + c.p, c.line}));
        } else {
            EXPECT_GT(rows.size(), 3u);
        }
    }
}

TEST(RootmodAnswer, TypedNumbersAreStoredToTheNearestWhole) {
    struct Case {
        const char* a;
        const char* p;
        const char* line;
    };
    const Case cases[] = {
        {"12.7", "13", "0² ≡ 13 (mod 13)"},
        {"2.5", "7", "3² ≡ 2 (mod 7)"},
        {"1e3", "3", "1² ≡ 1000 (mod 3)"},
        {"0", "12.5", "0² ≡ 0 (mod 12)"},
        {"  4   and more", "1.3e1", "2² ≡ 4 (mod 13)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("a = ") + c.a + ", p = " + c.p);
        ASSERT_EQ(run_with(c.a, c.p), 0);
        const Rows rows = recorded::transcript();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back(), c.line);
    }
}

TEST(RootmodAnswer, ZeroModulusIsADivisionByZero) {
    struct Case {
        const char* a;
        int code;
    };
    for (const Case& c : {Case{"5", 200}, Case{"0", 207}, Case{"-1", 200}}) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(run_with(c.a, "0"), c.code);
        const std::string report = recorded::captured_output();
        EXPECT_EQ(report.rfind("Runtime error " + std::to_string(c.code) + " at ", 0), 0u) << report;
        // Nothing of the trace or the answer.
        EXPECT_EQ(recorded::row_text(3).rfind("Runtime error", 0), 0u) << recorded::row_text(3);
    }
}

TEST(RootmodAnswer, TextThatIsNotANumberEndsWithItsRunTimeError) {
    EXPECT_EQ(run_with("12abc", "13"), 106);
    EXPECT_EQ(recorded::captured_output().rfind("Runtime error 106 at ", 0), 0u);
    EXPECT_EQ(run_with("1e30", "13"), 207);
}

TEST(RootmodAnswer, EveryRunStartsAfresh) {
    // A quiet routine left behind by a test of sqrt_mod does not carry over:
    // the program turns the trace on itself.
    rootmod::show_work = false;
    ASSERT_EQ(run_with("2", "17"), 0);
    const Rows first = recorded::transcript();
    ASSERT_EQ(run_with("2", "17"), 0);
    EXPECT_EQ(recorded::transcript(), first);
    EXPECT_GT(first.size(), 3u);
}

}  // namespace
