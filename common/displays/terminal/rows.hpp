// Drawing on the terminal's rows: the output gathered and written in
// batches, the cursor moved, a row of cells drawn, the window's rows scrolled
// and the model's rows brought into view. Below both the display
// (terminal_display.cpp), which draws the model's changes, and the window
// (window.cpp), which draws the notice and the redraws after a resize or a
// stop; it calls neither, and knows nothing of sizes changing.
#pragma once

#include <string>

#include "common/displays/terminal/terminal_state.hpp"

namespace terminal {

// Writes what is gathered; `show`: it ends with the cursor shown whatever it holds.
void write_out(State& t, bool show = false);
// Output that puts the cursor elsewhere than after text drawn at it.
void send_move(State& t, const std::string& seq);
// The terminal's cursor to a cell (terminal coordinates).
void move_to(State& t, int column, int row);
// Draws one cell's glyph at the terminal's cursor, which moves on.
void glyph(State& t, unsigned char code);
// Draws one row of cells at terminal row r, from column `from` to its last non-blank.
void draw_cells(State& t, int r, const unsigned char* cells, int from = 1);

// Where the locale is not UTF-8 a cell's stand-in may take two columns
// (cell_columns), and the terminal's columns are no longer the model's: the
// rest of a row stands further right, and a row may be wider than the
// window, which shows as much of it as fits and '>' in its last column.

// The terminal column at which cell `column` of a row starts.
int terminal_column(const unsigned char* cells, int column);
// A row as it goes out where the locale is not UTF-8, a byte a column: its
// cells' stand-ins up to its last non-blank (or to column `through`), cut
// to `width` columns.
std::string ascii_row(const unsigned char* cells, int width, int through = 0);
// Where the locale is not UTF-8: cells `from`..`to` of the row at terminal
// row r have changed from `was` to `now` (`erased`: blanked to its end).
// Draws them, and the rest of the row too when it has moved.
void draw_change(State& t, int r, const unsigned char* was, const unsigned char* now, int from, int to,
                 bool erased);

// The terminal's rows have moved down by n (up when negative).
void rows_moved(State& t, int n);
// Scrolls the window's rows up by n (down when negative), as the terminal
// moves them: up by line feeds on its bottom row, which put its top rows
// into the scrollback; down by inserting blank rows at its top (at most its
// height). The rows that come in are blank.
void scroll_rows(State& t, int n);
// Brings screen row `row` into the terminal's view (`skip_redraw`: the rows
// it brings in are drawn by the caller).
void show_row(State& t, int row, bool skip_redraw = false);
// The terminal's cursor to the model's, its row brought into view.
void place_cursor(State& t);
// Leaves the terminal's cursor at the start of a row under everything from the
// cursor down, so that what follows (the shell prompt) comes after the last line.
void fresh_line(State& t);

}  // namespace terminal
