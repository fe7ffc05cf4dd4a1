// Inside the terminal display: everything it knows, in one struct, which
// the display (terminal_display.cpp), the window (window.cpp) and the
// drawing steps below both (rows.cpp) share. Not for use outside
// common/displays/terminal/.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/grid.hpp"
#include "common/displays/terminal/key_decoder.hpp"
#include "common/displays/terminal/terminal_display.hpp"

// Everything the terminal display knows.
struct TerminalDisplay::State {
    bool open = false;
    bool broken = false;          // a write failed: the terminal has gone
    int width = 80, height = 24;  // the terminal's size
    int off = 0;                  // screen row y is terminal row y + off
    // The terminal rows in use are 1..lowest: those holding what was there at
    // the start (down to the cursor's row, shell_rows) and those drawn on.
    int lowest = 0, shell_rows = 0;
    int start_column = 1, start_row = 1;  // the screen position open() found
    int model_column = 1, model_row = 1;  // the model's cursor
    int at_column = 0, at_row = 0;        // the terminal's cursor; 0 when not known
    std::string out;                      // gathered output, written by write_out()
    int out_moves = 0;                    // how many times it puts the cursor elsewhere
    // When write_out() last wrote or a key was taken: output gathered for
    // longer than a moment goes out even without a key read.
    std::chrono::steady_clock::time_point written;
    KeyDecoder keys;  // the bytes read, decoded
    // Cursor queries sent, and when the latest went out; with keys.reports(),
    // how many answers are still on their way. How long the first answer
    // took: a slow link's round trip, which the later waits allow for.
    long queries = 0;
    std::chrono::steady_clock::time_point asked;
    std::chrono::milliseconds round_trip{0};
    // When read_input() last looked at the terminal.
    std::chrono::steady_clock::time_point read_at;
    // Keys taken since: while a paste waits decoded, the terminal is looked
    // at again every keys_between_looks keys (break_typed), as many as one
    // read takes in; key_taken says a key was taken since the last break_typed.
    static constexpr int keys_between_looks = 4096;
    int keys_since_look = 0;
    bool key_taken = false;
    bool resized = false;      // a resize to take in before the next drawing
    bool interrupted = false;  // an interrupt signal: a Ctrl-Break
    bool broken_off = false;   // a Ctrl-Break was taken: the program is ending by it
    bool stop_asked = false;   // a stop from outside: suspend at the next chance
    bool stop_typed = false;   // Ctrl-Z: suspend the whole job at the next chance
    bool resumed = false;      // continued after a stop that was not ours
    // Every row the model has shown has a number: screen row y is row
    // scrolls + y, where scrolls counts the rows gone off its top (a clear
    // sends the rows in use off too).
    long scrolls = 0;
    // The number of the screen's first row after the last clear; 0 before
    // any. From a clear on, the window holds nothing older: only the rows
    // from page_top on may stand above the screen's in view.
    long page_top = 0;
    // The number of the first row that is the program's alone: those before
    // it hold what the shell wrote (the start row too, when the program
    // began after text on it).
    long first_own = 1;
    // How many cells of the row before that one are the shell's: the
    // program's text follows them there (0 when the program began on a
    // fresh row).
    int shell_columns = 0;
    // The window is under 80x24: a notice stands in place of the screen and
    // nothing else is drawn. The rows from number first_unshown on are not in
    // the terminal's scrollback: those that leave the model meanwhile wait in
    // `unshown` for the redraw once the window is large enough again.
    bool too_small = false;
    long first_unshown = 0;
    // How far below that row's place the notice stands: it keeps to the
    // window's bottom row (write_notice).
    int notice_below = 0;
    struct Kept {
        long number;
        GridRow cells;
    };
    std::vector<Kept> unshown;
    // The latest rows that went off the screen's top since the last clear
    // (at most gone_kept), oldest first: in a window taller than the screen
    // they stand above it, and a redraw draws them again.
    static constexpr std::size_t gone_kept = 256;
    std::deque<Kept> gone;
    // The errno of a failed write of the report (close()), 0 when none.
    int report_error = 0;
    std::string name;  // the program's, for the notice
    Grid cells;        // the model as handed over
};

namespace terminal {

using State = TerminalDisplay::State;

}  // namespace terminal
