// Following the terminal's window: its size and resizes, the notice that
// stands in for the screen while the window is under 80x24, a stop and a
// continue (from outside or the terminal's own), and finding the terminal's
// cursor by asking the terminal. What the terminal sends comes in here too:
// the bytes go to the key decoder, the events to the display's flags.
#pragma once

#include "common/displays/terminal/terminal_state.hpp"

namespace terminal {

// The smallest window the screen is drawn in: 80 columns, and 24 rows (the
// top row of the 80x25 screen then goes into the scrollback once row 25 is used).
constexpr int min_rows = 24;

// The window's size into t.width, t.height (80x24 when the terminal does not say).
void read_size(State& t);
// Whether the window is large enough for the screen.
bool fits(const State& t);

// A Ctrl-Break has come (typed, or SIGINT): the program is to end at once.
bool break_pending(const State& t);

// Reads what the terminal has sent, waiting up to timeout_ms (-1: for ever)
// for it, into the key decoder; false when nothing came (an event may have
// cut the wait short).
bool read_input(State& t, int timeout_ms);

// Asks the terminal where its cursor is; false when it does not say within
// wait_ms. Keys typed meanwhile are kept.
bool ask_cursor(State& t, int& row, int& column, int wait_ms = 1000);

// After a resize the terminal may have moved its rows (into or out of its
// scrollback), cut or rewrapped them: finds the cursor again, which stands
// at the model's cursor. Below 80x24 a notice takes the screen's place; at
// that size or more the screen is drawn anew from the model, row for row,
// and the rows the terminal brought back from its scrollback go back into it.
void resynchronise(State& t);

// A stop asked for (Ctrl-Z, SIGTSTP), or a continue after a stop that could
// not be caught: suspends, and once continued takes the terminal again and
// redraws.
void take_stops(State& t);

}  // namespace terminal
