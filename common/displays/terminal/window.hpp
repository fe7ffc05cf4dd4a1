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

// How long the first cursor query waits for its answer before the terminal
// is taken to be one that never answers. A terminal at the end of a slow
// link answers late (a satellite hop or a poor mobile link: a round trip of
// a second or two; 5 s each way at the worst we allow for), and an answer
// that comes after the program has given up would be typed at the shell's
// prompt: the wait covers a round trip of 10 s, and a margin.
constexpr int first_answer_ms = 11000;

// Asks the terminal where its cursor is; false when it does not say within
// wait_ms (-1: as long as the first answer's round trip allows, see
// answer_wait_ms), or once the program is to end. Answers to earlier
// queries that come late are not this one's. Keys typed meanwhile are kept.
bool ask_cursor(State& t, int& row, int& column, int wait_ms = -1);
// The same, and the window's size as the terminal has it at that moment,
// which may not yet be the size it has told (tmux tells a program a new
// size up to a quarter of a second late).
bool ask_cursor_and_size(State& t, int& row, int& column, int& width, int& height);

// How long a query after the first waits: a second, or more on a slow link
// (twice the first answer's round trip and a second), at most first_answer_ms.
int answer_wait_ms(const State& t);

// Before the terminal is given back (at the end, at a stop): answers still
// on their way, those of queries that gave up waiting included, are waited
// for and taken, so that none is typed at the shell's prompt: up to
// first_answer_ms after the latest query, and at most 50 ms more once the
// program is to end by a break or a signal, which must not wait.
void take_late_answers(State& t);

// How long the window must keep its size before anything is drawn for it.
// While sizes come one after another (a window dragged to a new size),
// a terminal may change its grid many times before it tells the program of
// one (tmux: at most four times a second), and what is drawn for one size
// lands in another: rows drawn over those the terminal has just brought back
// from its scrollback would be lost. A redraw waits until the size the
// terminal gives beside the cursor is the one it has told, and none has come
// for this long; at most settle_tries times over.
constexpr int settle_ms = 100;
constexpr int settle_tries = 20;

// After a resize the terminal may have moved its rows (into or out of its
// scrollback), cut or rewrapped them: once the window has settled, finds the
// cursor again, which stands at the model's cursor. Below 80x24 a notice
// takes the screen's place; at that size or more the screen is drawn anew
// from the model, row for row, and the rows the terminal brought back from
// its scrollback go back into it. Leaves t.resized set when a stop, a
// break or the end comes first.
void resynchronise(State& t);

// A stop asked for (Ctrl-Z, SIGTSTP), or a continue after a stop that could
// not be caught: suspends, and once continued takes the terminal again and
// redraws.
void take_stops(State& t);

}  // namespace terminal
