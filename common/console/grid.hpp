// The 80x25 cells of a screen, as the screen model and every display that
// keeps a copy of it hold them: rows 1..25 and columns 1..80, (1, 1) top
// left, each cell a code page 437 code. A blank cell is ' ', or 0, which
// shows as one.
#pragma once

#include <array>
#include <string>

#include "common/console/console.hpp"

// One row's cells.
using GridRow = std::array<unsigned char, screen_columns>;

inline bool blank_cell(unsigned char code) { return code == ' ' || code == 0; }

// How many cells of a row are in use: up to its last that is not blank.
int used_columns(const unsigned char* cells);

// A row's text, trailing blanks removed: as the glyphs go out
// (append_cell_text: UTF-8, or the one-byte stand-ins), or as UTF-8 always.
std::string row_text(const unsigned char* cells);
std::string row_utf8(const unsigned char* cells);

class Grid {
public:
    Grid() { clear(); }

    // Every cell blank.
    void clear();
    // Rows 2..25 move up one; row 25 is blank. Row 1 is gone.
    void scroll_up();

    unsigned char* row(int row) { return cells_[static_cast<std::size_t>(row - 1)].data(); }
    const unsigned char* row(int row) const { return cells_[static_cast<std::size_t>(row - 1)].data(); }
    const GridRow& row_cells(int row) const { return cells_[static_cast<std::size_t>(row - 1)]; }
    unsigned char& at(int column, int row) { return this->row(row)[column - 1]; }
    unsigned char at(int column, int row) const { return this->row(row)[column - 1]; }
    // Row `row` becomes the 80 `cells`.
    void set_row(int row, const unsigned char* cells);
    // Blanks row `row` from `column` to its end.
    void erase_from(int column, int row);

    bool blank_row(int row) const { return used_columns(this->row(row)) == 0; }
    // The last row that is not blank; 0 when every row is.
    int last_used_row() const;
    // The text of a row (row_text).
    std::string text(int row) const { return row_text(this->row(row)); }

private:
    std::array<GridRow, screen_rows> cells_;
};
