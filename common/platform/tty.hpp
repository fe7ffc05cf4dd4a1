// The platform under the terminal display: the one place that knows how to
// reach the user's terminal (POSIX: /dev/tty, termios, poll, signals, ioctl,
// in posix/tty.cpp; the page's terminal in web/tty.cpp). Bytes only: the
// escape sequences and the key decoding are the terminal display's
// (common/displays/terminal/), so that another platform implements just these
// few functions. The facts of the process that print mode needs as well are
// in process.hpp.
#pragma once

#include <cstddef>
#include <string_view>

namespace tty {

// Opens the user's terminal and takes it in raw mode: bytes come in as typed,
// unechoed, with no signals from keys (Ctrl-C arrives as byte 3), and go out
// unprocessed (no LF to CR LF). Starts noticing the events below. `on_crash`:
// bytes written to the terminal, before its settings are restored, when the
// program crashes. False when there is no terminal, with nothing changed.
bool open(std::string_view on_crash);

// Restores the terminal and the signal handling exactly as open() found them.
// Safe to call when open() failed or was never called.
void close();

// The window size in cells; false when it is not known.
bool size(int& columns, int& rows);

// Writes all the bytes to the terminal; false when it has gone.
bool write(std::string_view bytes);

// Reads bytes typed (and terminal answers), at most `capacity`, waiting up to
// timeout_ms (-1: for ever, 0: not at all) for the first of them. Gives how
// many were read: 0 when none came in time, when an event cut the wait short,
// or when the terminal has gone (end_code() then says so).
std::size_t read(char* buffer, std::size_t capacity, int timeout_ms);

// Events noticed since the last call, as a set of bits; taking them clears them.
enum Event : unsigned {
    interrupt = 1,  // an interrupt from outside (SIGINT): a Ctrl-Break
    resize = 2,     // the window size may have changed
    stop = 4,       // a stop from outside (SIGTSTP): call suspend()
    resume = 8,     // the program was stopped and continued meanwhile
};
unsigned take_events();

// 0 while the program may go on; else the exit code it must end with at once
// (128 + the signal): the terminal hung up or termination was asked. Stays set.
int end_code();

// Stops the program for job control, the terminal settings restored as
// open() found them; returns once it is continued, in raw mode again.
void suspend();

}  // namespace tty
