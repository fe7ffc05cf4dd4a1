// The platform under the terminal display: the one place that knows how to
// reach the user's terminal (POSIX: /dev/tty, termios, poll, signals, ioctl,
// job control, in posix/tty.cpp; the page's terminal in web/tty.cpp). Bytes
// only: the escape sequences and the key decoding are the terminal display's
// (common/displays/terminal/), so that another platform implements just these
// few functions. The facts of the process that print mode needs as well are
// in process.hpp.
//
// The terminal is the program's only while it is in the foreground: in the
// background (started with `&`, or continued without `fg`) nothing is read
// or written, the terminal stays as found, and the job waits, stopped, until
// it is brought to the foreground again; then the `resume` event says that
// the screen is to be drawn anew.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tty {

// Opens the user's terminal and, once the program is in the foreground,
// takes it in raw mode: bytes come in as typed, unechoed, with no signals
// from keys (Ctrl-C arrives as byte 3, Ctrl-Z as byte 26), and go out
// unprocessed (no LF to CR LF). Starts noticing the events below.
// `last_words`: bytes written to the terminal before its settings are
// restored when the program crashes, or when its output is given up (see
// write). Gives 0, or the errno of what failed, with nothing changed: ENXIO
// when there is no terminal (no controlling terminal for the process).
int open(std::string_view last_words);

// Restores the terminal and the signal handling exactly as open() found them.
// Safe to call when open() failed or was never called.
void close();

// The terminal's type as the environment names it (TERM); empty when unset.
std::string type();

// The window size in cells; false when it is not known.
bool size(int& columns, int& rows);

// Writes all the bytes to the terminal, waiting while it takes no more;
// false when it has gone. A terminal that takes nothing (flow control, a
// stalled connection) never holds the program: once the program is to end
// (an end signal, an interrupt, a Ctrl-C typed meanwhile or before) a write
// waits at most 50 ms, then gives up this and every later output (false).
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
    stop = 4,       // a stop from outside (SIGTSTP): call suspend(false)
    resume = 8,     // the terminal is the program's again after a stop or a
                    // spell in the background: what it shows is not known
};
unsigned take_events();

// 0 while the program may go on; else the exit code it must end with at once
// (128 + the signal): the terminal hung up or a signal that ends the program
// came (SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, ...); 1 when the terminal
// hung up while hang-ups are ignored (nohup): nothing dies of the signal
// then, but there is no terminal to go on with. Stays set.
int end_code();

// After close(): when a signal ended the program (end_code() came from one),
// ends the process now by that signal's own default action, so that its
// parent sees the signal; returns otherwise.
void end_by_signal();

// Stops the program for job control, the terminal settings restored as
// open() found them; returns once it is continued and in the foreground, in
// raw mode again. `whole_job`: the stop the user typed (Ctrl-Z), which stops
// the program's whole job as the terminal itself would; else a stop asked
// from outside, which stops the program alone. Nothing unless can_suspend().
void suspend(bool whole_job);

// Whether suspend() stops the program: not where nothing can continue it
// (the page), nor when the program was started with stops ignored.
bool can_suspend();

}  // namespace tty
