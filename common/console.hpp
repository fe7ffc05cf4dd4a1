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
#include <vector>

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
// without one returns 0, and the next call returns its scan code at once.
int read_key();
// Writes UTF-8 text, one cell per character (its code page 437 code).
void write_text(std::string_view text);
// Writes one code page 437 code.
void write_char(unsigned char code);
// Character 13, then character 10.
void end_line();
// Reads a line with echo and the editing keys; returns its characters (code
// page 437 codes) followed by 13 and 10.
std::string read_line();

namespace console {

// Opens the controlling terminal. Returns an empty string on success, or the
// one line to show on standard error when the terminal cannot be used.
std::string open_terminal();

// Opens a session without a terminal, for tests: read_key returns the codes of
// `keys` in turn (0 followed by a scan code for an extended key, 3 for
// Ctrl-Break). When they run out, read_key ends the program with code -1.
void open_scripted(std::string keys);

// Ends the session: the report, if any, is written at the cursor with a line
// end (on standard output, which is the screen unless redirected), the cursor
// is left at the start of a fresh line, and the terminal is restored as it
// was found. A scripted session keeps its screen for inspection.
void close(const std::string& report);

// Inspection of a scripted session.
// Row `row` as UTF-8 text, trailing blanks removed.
std::string row_text(int row);
// The rows that have left the top of the screen, oldest first, in the same
// form; clear_screen adds the rows it blanks down to the last non-blank one.
std::vector<std::string> history();
// The history followed by rows 1..25, with trailing empty rows removed.
std::vector<std::string> transcript();
// What was written to standard output (the run-time error report).
std::string captured_output();
// How many times the bell sounded.
int bells();

// The code page 437 code in a cell, for redrawing the terminal.
unsigned char cell(int column, int row);

}  // namespace console
