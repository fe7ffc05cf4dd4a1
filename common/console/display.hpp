// What shows the 80x25 screen model: a display. The console (common/console/console.cpp)
// keeps the model and hands each change to the one display chosen at start;
// a display never calls back, so one that needs the cells later (to redraw, to
// print) keeps its own copy of what it was handed.
//
// Displays: the real terminal (common/displays/terminal/terminal_display.hpp), plain text
// (common/displays/plain_display.hpp), and the recording one of the tests
// (tests/support/recording.hpp). What the programs say they write, beside the
// text, goes to a sink of its own (common/console/marks.hpp), not to a display.
#pragma once

#include <string>

class Display {
public:
    virtual ~Display() = default;

    // Cells `from`..`to` (columns, 1-based) of screen row `row` were drawn
    // (`erased`: blanked to the end of the row); `cells` is that row's 80
    // cells as they are now, code page 437 codes.
    virtual void row_changed(int row, int from, int to, const unsigned char* cells, bool erased) = 0;
    // Rows 2..25 moved up one; row 25 is blank. Row 1 as it was is gone from
    // the screen, into the scrollback of a display that has one.
    virtual void scrolled() = 0;
    // Every cell blank, the cursor at (1, 1).
    virtual void cleared() = 0;
    virtual void bell() = 0;
    // Where the model's cursor stands now.
    virtual void cursor(int column, int row) = 0;

    // How a key is read: in line input (a question) or at any other point.
    enum class KeyFor { pause, line };
    // What read_key gives when its deadline passes without a key.
    static constexpr int no_key = -1;

    // One key: a console key code (ASCII and code page 437, with the keys
    // of common/console/keys.hpp: key::enter, key::backspace, key::esc,
    // key::ctrl_break; one of the named codes for a key without a
    // character, which the console gives the programs as key::extended and
    // its scan code). Before it waits, the display shows everything it
    // was handed. Waits up to timeout_ms (-1: for ever) and then gives no_key.
    // May end the program (throws ProgramEnd) when no key can ever come.
    virtual int read_key(KeyFor purpose, int timeout_ms) = 0;
    // Takes in what was typed without waiting: true when a Ctrl-Break is among
    // it, which discards every key typed before it. Called before every output
    // and now and then during long computations; keep it cheap.
    virtual bool break_typed() = 0;

    // Whether the console should write a run-time error report on the screen
    // itself (at the cursor, with a line end) before close(); a terminal
    // writes it to standard output instead, which may be the screen.
    virtual bool report_on_screen() const { return true; }
    // Whether a question whose answer is refused may be asked again (false
    // where the answers are given in advance, to end instead of looping).
    virtual bool asks_again() const { return true; }
    // The session is over: `report` (maybe empty) is the run-time error report.
    virtual void close(const std::string& report) = 0;
};
