// Reading numbers from the keyboard line and writing them on the screen.
#include "common/numbers/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/console/console.hpp"
#include "common/numbers/whole.hpp"
#include "tests/support/scripted.hpp"

namespace {

// What one read gave; static so that capture-free bodies can fill it in.
Work got;
Work got_second;
// Takes the number as a whole value: assigning to it rounds, whereas a Work keeps the fraction.
Whole stored;

int read_one(const std::string& keys) {
    // A value that no test here expects, so that the result of an earlier read cannot pass for
    // this one if the read fails.
    got = Work(-999);
    return run_scripted([] { got = read_number(); }, keys);
}

}  // namespace

// Only the first token of a line counts, so "12 34" gives 12. A $ after the e makes the exponent
// hexadecimal: 1e$A is 10^10 and 1e$10 is 10^16. A lone point reads as 0. Twenty nines are more
// than a Work can hold exactly and come out as 10^20.
TEST(ReadNumber, TypedLinesGiveTheirValues) {
    struct Case {
        const char* typed;
        Work value;
    } cases[] = {
        {"12\r", 12},
        {"   12   \r", 12},
        {"\t12\r", 12},
        {"12 34\r", 12},
        {"+12\r", 12},
        {"-12\r", -12},
        {"2.5\r", Work(5) / 2},
        {"3.5\r", Work(7) / 2},
        {"12.7\r", Work(127) / 10},
        {"1e3\r", 1000},
        {"1E+3\r", 1000},
        {"1.5e3\r", 1500},
        {"15e-1\r", Work(15) / 10},
        {"1e$A\r", Work(10000000000LL)},
        {"1e-$a\r", Work(1) / Work(10000000000LL)},
        // The last hexadecimal digit, in both cases, and two digits.
        {"1e$f\r", Work(1000000000000000LL)},
        {"1e$F\r", Work(1000000000000000LL)},
        {"3e$0F\r", Work(3000000000000000LL)},
        {"1e$10\r", Work(10000000000000000LL)},
        {"1e-$F\r", Work(1) / Work(1000000000000000LL)},
        {".\r", 0},
        {"-.5\r", Work(-1) / 2},
        {"3.\r", 3},
        {"0012\r", 12},
        {"99999999999999999999\r", *scale_by_power_of_ten(1, 20)},
    };
    for (const Case& c : cases) {
        // A failed read ends the test here, before the value is compared.
        ASSERT_EQ(read_one(c.typed), 0) << c.typed;
        EXPECT_TRUE(got == c.value) << c.typed;
    }
}

// The read itself keeps the fraction and the rounding comes with the assignment to a Whole. Ties
// go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. A number beyond the 64-bit range is
// read without complaint and fails only when stored, with error 207 instead of 106.
TEST(ReadNumber, StoredValuesRoundToNearestTiesToEven) {
    struct Case {
        const char* typed;
        std::int64_t stored;
    } cases[] = {
        {"2.5\r", 2},
        {"3.5\r", 4},
        {"-2.5\r", -2},
        {"0.5\r", 0},
        {"12.7\r", 13},
        {"1.5e3\r", 1500},
        {"1e$A\r", 10000000000LL},
        {"1e$f\r", 1000000000000000LL},
        {"2e$F\r", 2000000000000000LL},
        {"9223372036854775807\r", INT64_MAX},
        {"-9223372036854775808\r", INT64_MIN},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(run_scripted([] { stored = read_number(); }, c.typed), 0) << c.typed;
        EXPECT_EQ(stored.value(), c.stored) << c.typed;
    }
    // Twenty nines read as 10^20, which no Whole holds.
    EXPECT_EQ(run_scripted([] { stored = read_number(); }, "99999999999999999999\r"), 207);
}

TEST(ReadNumber, TextThatIsNotANumberIsRunTimeError106) {
    // Signs and exponents without digits, a second point and trailing letters are all refused.
    // Hexadecimal is accepted in the exponent only, so "$5" fails. 2e4932 has an allowed exponent,
    // but its value is too large, while 1e4932 still fits.
    const char* typed[] = {"12abc\r",        "abc\r",     "-\r",      "+\r",   "1e\r",   "1e+\r",   "e5\r",
                           "1e4999\r",       "1e-4999\r", "1..2\r",   "1e$\r", "1e$G\r", "1.2.3\r", "$5\r",
                           "1e5000000000\r", "2e4932\r",  "-2e4932\r"};
    for (const char* t : typed) {
        EXPECT_EQ(read_one(t), 106) << t;
        std::string out = recorded::captured_output();
        // 21 is the length of the text compared, so the address that follows is not checked.
        EXPECT_EQ(out.substr(0, 21), "Runtime error 106 at ") << t;
    }
    // The exponent bounds themselves are numbers; the values stay in range.
    EXPECT_EQ(read_one("1e4932\r"), 0);
    // With 0 in front the value is 0 whatever the exponent, so this tests the bound on the
    // exponent alone: 4998, or $1386 in hexadecimal.
    EXPECT_EQ(read_one("0e4998\r"), 0);
    // A value this close to zero is not an error, unlike one that is too large.
    EXPECT_EQ(read_one("1e-4998\r"), 0);
    // A digit more is past the bound, not held at it: 0e49980 is not 0e4998.
    for (const char* t : {"0e49980\r", "0e-49980\r", "0e$13860\r"}) EXPECT_EQ(read_one(t), 106) << t;
}

// Enter ends the line before the text is examined, so the typed text stays whole on its own row
// and the report begins on the next.
TEST(ReadNumber, ReportStandsOnTheRowEnterMovedTo) {
    ASSERT_EQ(run_scripted(
                  [] {
                      write_text("where d = ");
                      got = read_number();
                  },
                  "abc\r"),
              106);
    EXPECT_EQ(recorded::row_text(1), "where d = abc");
    EXPECT_EQ(recorded::row_text(2).substr(0, 21), "Runtime error 106 at ");
}

TEST(ReadNumber, EmptyLinesAreNoAnswer) {
    // An empty line, one of blanks and one with a tab are each passed over, and the same read goes
    // on waiting until the 7 comes.
    ASSERT_EQ(read_one("\r   \r\t\r7\r"), 0);
    EXPECT_TRUE(got == 7);
    // Each of the three blank lines still moves the cursor down one row, so the answer is echoed
    // on row 4.
    EXPECT_EQ(recorded::row_text(4), "7");
    EXPECT_EQ(cursor_row(), 5);
}

TEST(ReadNumber, OnlyTheFirst64CharactersOfATokenCount) {
    // 70 digits: the last six are dropped, so the value is 10^63 - 1 rounded
    // rather than 10^69 - 1 rounded.
    std::string digits(70, '9');
    ASSERT_EQ(read_one(digits + "\r"), 0);
    EXPECT_TRUE(got > *scale_by_power_of_ten(99, 61));
    // The bound is inclusive because 64 nines, 10^64 - 1, can round up to 10^64. If all 70 digits
    // counted, the value would be near 10^70 and fail here.
    EXPECT_TRUE(got <= *scale_by_power_of_ten(1, 64));
    // A bad character past the 64th does not count either.
    ASSERT_EQ(read_one(std::string(64, '1') + "x\r"), 0);
}

TEST(ReadNumber, RestOfTheLineIsDiscarded) {
    ASSERT_EQ(run_scripted(
                  [] {
                      got = read_number();
                      // Finds nothing left of "6 junk", so it takes its value from the next line.
                      got_second = read_number();
                  },
                  "5 6 junk\r8\r"),
              0);
    EXPECT_TRUE(got == 5);
    EXPECT_TRUE(got_second == 8);
}

// At most 18 significant digits are written, and a 19th becomes 0 after rounding. Ties go to the
// even digit: a final 785 becomes 780, but 795 becomes 800. Values below 10^18 come out exactly.
TEST(WholeToText, DigitsAndNineteenDigitValues) {
    struct Case {
        Work value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-5, "-5"},
        {12345, "12345"},
        {Work(999999999999999999LL), "999999999999999999"},
        {Work(333333333333333333LL), "333333333333333333"},
        {Work(1000000000000000000LL), "1000000000000000000"},
        {Work(1000000000000000001LL), "1000000000000000000"},
        {Work(1234567890123456789LL), "1234567890123456790"},
        {Work(1234567890123456785LL), "1234567890123456780"},
        {Work(1234567890123456795LL), "1234567890123456800"},
        {Work(INT64_MAX), "9223372036854775810"},
        {Work(Whole(INT64_MIN)), "-9223372036854775810"},
        {Work(-1000000000000000000LL), "-1000000000000000000"},
        {Work(2000000000000000000LL), "2000000000000000000"},
        {Work(16) - 1, "15"},
    };
    for (const Case& c : cases) EXPECT_EQ(whole_to_text(c.value), c.text);
}

// The width is a minimum: -5 in a field of 4 gets two blanks in front, while 12345 in a field of 3
// is written in full.
TEST(WriteWhole, RightAlignsInItsFieldAndNeverCuts) {
    ASSERT_EQ(run_scripted(
                  [] {
                      write_whole(-5, 4);
                      end_line();
                      write_whole(12345, 3);
                      end_line();
                      write_whole(0);  // width 1 by default
                      write_whole(7, 8);
                      end_line();
                  },
                  ""),
              0);
    EXPECT_EQ(recorded::row_text(1), "  -5");
    EXPECT_EQ(recorded::row_text(2), "12345");
    EXPECT_EQ(recorded::row_text(3), "0       7");
}
