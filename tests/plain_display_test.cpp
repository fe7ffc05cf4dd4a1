// The plain display: the text a whole run leaves, page by page, and its keys
// given in advance.
#include "common/displays/plain_display.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/program/runner.hpp"

namespace {

const ProgramEnd out_of_answers{2, {}, "no more answers"};

// Runs the body on a plain display with the answers; gives the text written.
std::string plain_text(const std::function<void()>& body, const std::string& answers = "",
                       int* code = nullptr) {
    PlainDisplay plain(answers, out_of_answers);
    std::string text;
    plain.write_to(&text);
    ProgramEnd end = run_on(plain, body);
    if (code) *code = end.code;
    return text;
}

TEST(PlainDisplay, RowsScrolledOffThenTheScreenDownToTheLastUsed) {
    std::string text = plain_text([] {
        for (int i = 1; i <= 30; ++i) {
            write_text("row " + std::to_string(i) + "   ");
            end_line();
        }
        go_to(10, 3);  // six rows have scrolled off: "row 9"
        write_text("x");
    });
    std::string expected;
    for (int i = 1; i <= 30; ++i) expected += "row " + std::to_string(i) + (i == 9 ? "    x" : "") + "\n";
    EXPECT_EQ(text, expected);
}

TEST(PlainDisplay, EachClearStartsAPage) {
    std::string text = plain_text([] {
        clear_screen();  // nothing shown yet: no page
        write_text("first ≡ page");
        go_to(1, 4);
        write_text("fourth");
        go_to(1, 6);  // a cursor below the last text adds no rows
        clear_screen();
        clear_screen();  // an empty page
        write_text(std::string(80, '-') + "wrapped");
        go_to(5, 2);
        clear_to_line_end();
    });
    EXPECT_EQ(text, "first ≡ page\n\n\nfourth\n\f\n\f\n" + std::string(80, '-') + "\nwrap\n");
}

TEST(PlainDisplay, AnswersThenBlanksAtPausesAndAnEndInLineInput) {
    std::string got;
    int code = 0;
    std::string text = plain_text(
        [&got] {
            write_text("n = ");
            got += read_line();
            got += static_cast<char>(read_key());  // the answers' next key
            got += static_cast<char>(read_key());  // none left: a blank at once
            write_text("m = ");
            got += read_line();  // ends the program
            got += "not reached";
        },
        "42\rk", &code);
    EXPECT_EQ(got, "42\r\nk ");
    EXPECT_EQ(code, 2);
    EXPECT_EQ(text, "n = 42\nm =\n");
    EXPECT_FALSE([] {
        PlainDisplay plain("", out_of_answers);
        return plain.asks_again();
    }());
}

TEST(PlainDisplay, ARunTimeErrorReportAndABreakShowAtTheCursor) {
    EXPECT_EQ(plain_text([] {
                  write_text("x = ");
                  throw ProgramEnd{200, "Runtime error 200 at 0000:0042."};
              }),
              "x = Runtime error 200 at 0000:0042.\n");
    int code = 0;
    EXPECT_EQ(plain_text(
                  [] {
                      write_text("n = ");
                      read_line();
                  },
                  "12\x03", &code),
              "n = 12^C\n");
    EXPECT_EQ(code, 255);
}

// Where the locale is not UTF-8 each glyph is an ASCII stand-in that says
// the same, two columns where one would not.
TEST(PlainDisplay, StandInsSayWhatTheGlyphsSay) {
    set_utf8_output(false);
    std::string text = plain_text([] {
        write_text("0 ≤ d ≤ 9, │a│, x² ≡ ±1, 3∙4, é");
        write_char(0);
        write_char(0xFF);
        write_char(1);
    });
    set_utf8_output(true);
    EXPECT_EQ(text, "0 <= d <= 9, |a|, x^2 = +-1, 3*4, ?  ?\n");
}

}  // namespace
