// The 80x25 text screen and its keyboard, as the programs see them.
//
// Columns 1..80 and rows 1..25, (1, 1) top left. Each cell holds a code page
// 437 character. Writing draws at the cursor and moves it right, after column
// 80 to column 1 of the next row; leaving row 25 downwards moves the screen up
// one row. Codes 7 (bell), 8 (left, nothing erased), 10 (down) and 13 (to
// column 1) are not drawn.
#pragma once

#include <string>
#include <string_view>

#include "common/console/display.hpp"
#include "common/console/keys.hpp"
#include "common/console/marks.hpp"

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;

// Every cell blank; cursor to (1, 1).
void clear_screen();
// Cursor to (column, row); a position off the screen (0 included) is ignored.
void go_to(int column, int row);
// Blanks from the cursor to column 80 of its row; the cursor stays.
void clear_to_line_end();
int cursor_column();
int cursor_row();
// Waits for one key and returns its character code, without echo. A key
// without one returns 0 (key::extended), and the next call returns its scan
// code at once; common/console/keys.hpp names them.
int read_key();
// Writes UTF-8 text, one cell per character (its code page 437 code).
void write_text(std::string_view text);
// Writes prose with mathematics: the text as write_text writes it, less its
// $ signs, each of which opens or closes a formula for the document (no
// screen text holds a $). A formula may stay open across calls on one line
// ("Since $m² < ", a value, "$, we may ..."); a line end closes one left open.
// Values written by write_whole inside an open formula join it.
void write_prose(std::string_view text);
// What write_prose shows of `text`: the text less its $ signs.
std::string prose_on_screen(std::string_view text);
// Writes one code page 437 code.
void write_char(unsigned char code);
// Character 13, then character 10.
void end_line();
// Reads a line with echo and the editing keys; returns its characters (code
// page 437 codes) followed by 13 and 10.
std::string read_line();

using MarkKind = Mark::Kind;

// During a long computation, now and then: a Ctrl-Break typed meanwhile ends
// the program here as at an output. Cheap: it asks the display only every
// ~10 ms, counting calls between clock reads.
inline void poll_break();

// Whether a refused answer may be asked for again on this display.
bool can_ask_again();

// Says what is being written, beside the text (common/console/marks.hpp):
// shows nothing on the screen and reads no key.
void mark(MarkKind kind, std::string_view text = {});

namespace console {

// Starts a session on `display` with the cursor at (column, row): a fresh
// model, every cell blank. The display (and the sink) must outlive the
// session. With `marks`, what the program says it writes goes there.
void open(Display& display, int column = 1, int row = 1);
void open(Display& display, MarkSink& marks, int column = 1, int row = 1);

// Ends the session: the report, if any, is written at the cursor with a line
// end where the display wants it there, then the display is closed. The
// sink, if any, is let go: the runner tells it how the run ended.
void close(const std::string& report);

// Aside: what a tutor writes below the run's trace (a question for a value
// of the run, what it says of the answer), which is no part of the run.
// While aside nothing written is marked, nor the line read; each row
// written aside stays the tutor's until the run writes on it, which erases
// the whole row first, or until erase_aside() or keep_aside(). A break
// typed meanwhile erases the tutor's rows but the cursor's. Outside a
// tutor's turn no row is the tutor's, and the console is as it always was.
void begin_aside();
void end_aside();
// Blanks every row that is still the tutor's, now.
void erase_aside();
// Lets the tutor's rows stand as they are, as the run's own.
void keep_aside();
// The lowest row that is not blank, 0 when every row is.
int last_used_row();

// The slow path of poll_break.
void poll_break_now();
inline unsigned break_countdown = 1;

}  // namespace console

inline void poll_break() {
    if (--console::break_countdown == 0) console::poll_break_now();
}
