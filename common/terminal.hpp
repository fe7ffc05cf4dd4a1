// The real terminal under the console: the only code that touches file
// descriptors, termios, signals or escape sequences. The console's screen
// model stays the truth; this module streams each change of it to the
// terminal and decodes the keyboard into console key codes.
#pragma once

#include <string>

namespace terminal {

// Opens /dev/tty, enters raw mode and installs the restoring signal handlers.
// On success returns an empty string and sets the screen position (1-based,
// within 80x25) that the terminal's cursor stands for; otherwise returns the
// one line for standard error, leaving nothing changed.
std::string open(int& column, int& row);

// Changes of the screen model, in the order they happen. Output is gathered
// in a buffer and written by flush().
void put(int column, int row, unsigned char code);  // a code page 437 code drawn
void clear_line_from(int column, int row);          // blanks to column 80
void clear_all();                                   // every cell blank
void scroll_up();                                   // rows moved up; row 25 blank
void bell();
void cursor_to(int column, int row);  // where the model's cursor stands now

// Writes what is gathered.
void flush();

// Takes in the keys typed so far without waiting; returns true when a
// Ctrl-Break is among them (or an interrupt signal arrived), after discarding
// every pending key. Called before every output. Ends the program (throws
// ProgramEnd with code 128 + signal) after SIGTERM or SIGHUP.
bool break_pending();

// Waits for one key and returns its code: ASCII and code page 437 codes, 13
// for Enter, 8 for Backspace, 27 for a lone Esc, 3 for Ctrl-C; an extended
// key returns 0 and the next call returns its scan code. Flushes first. Ends
// the program like break_pending() after SIGTERM or SIGHUP.
int read_key();

// Writes the report with a line end on standard output (at the cursor when
// that is the terminal), leaves the cursor visible at the start of a fresh
// line, and restores the terminal exactly as open() found it. Safe to call
// when open() failed or was never called.
void close(const std::string& report);

}  // namespace terminal
