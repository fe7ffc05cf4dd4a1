// Plain text as a display: what an 80x25 screen with unlimited scrollback
// holds at the end of a dialogue, with its keys given in advance. Used to
// print a whole run (a worked example for a handout) and to save a browser
// session's text.
//
// The text: every row from the first one, in order, trailing blanks removed,
// each ended by a line feed; a clear of the screen starts a new page, marked
// by a line holding only a form feed. Rows that scrolled off the top come
// first, then at a clear the rows in use, at the end the rows down to the
// last one that is not blank. Glyphs as the locale's character set allows
// (common/console/cp437.hpp). No escape sequences.
#pragma once

#include <string>

#include "common/console/console.hpp"
#include "common/console/display.hpp"
#include "common/console/grid.hpp"
#include "common/ends/program_end.hpp"

class PlainDisplay final : public Display {
public:
    // Keys come from `answers` in turn, a code a byte (0 and a scan code
    // for a key without a character). When they have run out, a key read at
    // a pause is answered at once with a blank, and a key read in line input
    // ends the program by throwing `out_of_answers`. `asks_again`: whether a
    // refused answer may be asked for again (see can_ask_again()).
    PlainDisplay(std::string answers, ProgramEnd out_of_answers, bool asks_again = false);

    // Where close() writes the text: appended to this string (none when null).
    void write_to(std::string* text) { to_string_ = text; }
    // Keeps no text at all, for a run that wants only its keys (and its marks).
    void keep_no_text() { keep_text_ = false; }

    // The text so far, as close() would write it now.
    std::string text() const;

    void row_changed(int row, int from, int to, const unsigned char* cells, bool erased) override;
    void scrolled() override;
    void cleared() override;
    void bell() override {}
    void cursor(int, int) override {}
    int read_key(KeyFor purpose, int timeout_ms) override;
    bool break_typed() override { return false; }
    bool asks_again() const override { return asks_again_; }
    void close(const std::string& report) override;

private:
    std::string answers_;
    std::size_t next_ = 0;
    ProgramEnd out_of_answers_;
    bool asks_again_;
    std::string done_;    // the text of rows gone off the screen and of pages before
    bool shown_ = false;  // some row has gone into done_
    Grid cells_;
    std::string* to_string_ = nullptr;
    bool keep_text_ = true;

    void add_row(std::string& text, int row) const;
};
