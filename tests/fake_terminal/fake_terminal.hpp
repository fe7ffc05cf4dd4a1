// An in-memory platform for the terminal display's tests: common/platform's
// tty.hpp and process.hpp over a terminal that a test scripts and inspects.
// Linked into its test executable instead of the real platform library, so
// that every byte the display writes is held here, in order, and every byte,
// event and window size it meets comes from the test.
#pragma once

#include <cerrno>
#include <deque>
#include <string>
#include <string_view>

namespace fake {

// What reaches the program, in turn, as its reads that wait go on (a read
// that does not wait, the break check's, meets nothing).
struct Input {
    enum Kind {
        bytes,      // `text` typed (or sent by the terminal) in one read
        resize,     // the window becomes columns x rows, its rows moved down by
                    // `pulled` (brought back from its scrollback), then a resize event
        untold,     // the same, but the terminal tells nothing yet: the size it
                    // gives stays the one it told last, as tmux's does for a while
        stop,       // a stop from outside (SIGTSTP): a stop event; the shell
                    // writes `text` while the program is stopped
        interrupt,  // an interrupt from outside (SIGINT)
        pause,      // nothing for `ms` milliseconds of real time
    } kind;
    std::string text;
    int columns = 0, rows = 0, ms = 0, pulled = 0;
};

struct Terminal {
    bool present = true;     // open() succeeds
    int open_error = ENXIO;  // else the errno it gives (ENXIO: no terminal)
    bool open = false;       // between open() and close()
    bool raw = false;        // the settings are the program's (raw), not those found
    int columns = 80, rows = 24;
    // The size tty::size() gives while the window's is untold; 0: the window's.
    int told_columns = 0, told_rows = 0;
    // The terminal's cursor, followed through the bytes written (text, CR,
    // LF, ESC [ r ; c H, ESC [ n B, ESC [ n C, ESC 7 and ESC 8; a line feed
    // on the bottom row scrolls), and what it answers to ESC [ 6 n (nothing
    // when answers_cursor is false). A window made shorter keeps the cursor's
    // row in view, as terminals do.
    bool answers_cursor = true;
    int cursor_row = 1, cursor_column = 1;
    int saved_row = 1, saved_column = 1;  // by ESC 7
    bool pending_wrap = false;            // text has reached the last column
    std::string written;                  // every byte written to the terminal, standard output's included
    std::deque<Input> input;
    std::string answer;  // a cursor report not yet read
    unsigned events = 0;
    int end_code = 0;
    std::string type = "xterm";  // TERM
    bool can_suspend = true;     // job control: POSIX's, not the page's
    int suspends = 0;            // suspend(false) calls: stops from outside
    int typed_suspends = 0;      // suspend(true) calls: Ctrl-Z
    std::string shell_writes;    // what the shell writes during the next suspend()
    // Standard output: `output`; when it is the terminal, its bytes reach
    // `written` too.
    bool output_is_terminal = false;
    std::string output, error;  // standard output and standard error
    bool utf8 = true;
};

// The one terminal; reset() makes it as above.
Terminal& terminal();
void reset();

// Bytes reach the terminal: `written`, and the cursor moves as they say.
void show(std::string_view bytes);

// Scripting helpers.
inline void type(std::string text) { terminal().input.push_back({Input::bytes, std::move(text)}); }
inline void resize_to(int columns, int rows, int pulled = 0) {
    terminal().input.push_back({Input::resize, {}, columns, rows, 0, pulled});
}
inline void resize_untold(int columns, int rows, int pulled = 0) {
    terminal().input.push_back({Input::untold, {}, columns, rows, 0, pulled});
}
inline void stop_from_outside(std::string shell_writes = {}) {
    terminal().input.push_back({Input::stop, std::move(shell_writes)});
}
inline void interrupt_from_outside() { terminal().input.push_back({Input::interrupt, {}}); }
inline void wait_ms(int ms) { terminal().input.push_back({Input::pause, {}, 0, 0, ms}); }

}  // namespace fake
