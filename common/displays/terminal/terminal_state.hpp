// Everything the terminal display knows, in one struct: the display
// (terminal_display.cpp), the window (window.cpp) and the drawing steps below
// both (rows.cpp) work on it, and nothing outside common/displays/terminal/
// sees it. Rows and columns are the terminal's, from 1, unless a field says
// "screen" (the model's 80x25) or "number" (a row's place in the whole run).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "common/console/grid.hpp"
#include "common/displays/terminal/key_decoder.hpp"

namespace terminal {

struct State {
    using Clock = std::chrono::steady_clock;

    // The terminal itself.
    bool open = false;            // between open() and close()
    bool broken = false;          // a write failed: the terminal has gone
    int width = 80, height = 24;  // the window's size
    std::string name;             // the program's, for the notice and the messages

    // Where the screen stands. Screen row y is terminal row y + off. The
    // terminal rows in use are 1..lowest: those holding what was there at
    // the start (down to the cursor's row, shell_rows) and those drawn on.
    int off = 0;
    int lowest = 0, shell_rows = 0;
    int start_column = 1, start_row = 1;  // the screen position open() found
    int model_column = 1, model_row = 1;  // the model's cursor (screen)
    int at_column = 0, at_row = 0;        // the terminal's cursor; 0 when not known
    Grid cells;                           // the model's cells, as handed over

    // Output, gathered and written in batches by write_out().
    std::string out;
    int out_moves = 0;          // how many times the batch puts the cursor elsewhere
    Clock::time_point written;  // when it last wrote or a key was taken: output
                                // gathered longer than a moment goes out unasked

    // Input: the bytes read, decoded, and the cursor queries. How long the
    // first answer took is a slow link's round trip, which the later waits
    // allow for.
    KeyDecoder keys;
    long queries = 0;         // sent so far
    Clock::time_point asked;  // when the latest went out
    std::chrono::milliseconds round_trip{0};
    Clock::time_point read_at;  // when read_input() last looked at the terminal
    // Keys taken since: while a paste waits decoded, the terminal is looked
    // at again every keys_between_looks keys (break_typed), as many as one
    // read takes in; key_taken says a key was taken since the last break_typed.
    static constexpr int keys_between_looks = 4096;
    int keys_since_look = 0;
    bool key_taken = false;

    // Events taken in, to be answered at the next chance.
    bool resized = false;      // a resize, to take in before the next drawing
    bool interrupted = false;  // an interrupt signal: a Ctrl-Break
    bool broken_off = false;   // a Ctrl-Break was taken: the program is ending by it
    bool stop_asked = false;   // a stop from outside: suspend at the next chance
    bool stop_typed = false;   // Ctrl-Z: suspend the whole job at the next chance
    bool resumed = false;      // continued after a stop that was not ours

    // Every row the model has shown has a number: screen row y is number
    // scrolls + y, scrolls counting the rows gone off its top (a clear sends
    // the rows in use off too).
    long scrolls = 0;
    // The number of the screen's first row after the last clear, 0 before
    // any: from a clear on, only the rows from page_top on may stand above
    // the screen in the window.
    long page_top = 0;
    // The number of the first row that is the program's alone: those before
    // it hold what the shell wrote (the start row too, when the program
    // began after text on it), whose first shell_columns cells are the
    // shell's (0 when the program began on a fresh row).
    long first_own = 1;
    int shell_columns = 0;

    // A row the model no longer holds, kept to be drawn again.
    struct Kept {
        long number;
        GridRow cells;
    };
    // The window is under 80x24: a notice stands in place of the screen and
    // nothing else is drawn. The rows from number first_unshown on are not in
    // the terminal's scrollback; those that leave the model meanwhile wait in
    // `unshown` for the redraw once the window is large enough again. The
    // notice keeps to the window's bottom row, notice_below rows under the
    // screen's place.
    bool too_small = false;
    long first_unshown = 0;
    int notice_below = 0;
    std::vector<Kept> unshown;
    // The latest rows that went off the screen's top since the last clear (at
    // most gone_kept), oldest first: in a window taller than the screen they
    // stand above it, and a redraw draws them again.
    static constexpr std::size_t gone_kept = 256;
    std::deque<Kept> gone;

    // The errno of a failed write of the report (close()), 0 when none.
    int report_error = 0;
};

}  // namespace terminal
