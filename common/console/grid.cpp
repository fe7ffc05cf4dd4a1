/*
 * Finds where the text of a row ends, and moves, blanks or replaces whole rows of cells. Whether a
 * row is blank rests on the same backward scan, and both text forms share one routine that differs
 * in how a cell is appended.
 */
#include "common/console/grid.hpp"

#include <algorithm>
#include <cstring>

#include "common/console/cp437.hpp"

int used_columns(const unsigned char* cells) {
    int end = screen_columns;
    while (end > 0 && blank_cell(cells[end - 1])) --end;
    return end;
}

namespace {

template <typename Append>
std::string trimmed_text(const unsigned char* cells, Append append) {
    std::string text;
    const int used = used_columns(cells);
    for (int column = 0; column < used; ++column) append(text, cells[column]);
    // A cell in use may still go out as a blank (a stand-in for 255).
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

std::string row_text(const unsigned char* cells) { return trimmed_text(cells, append_cell_text); }

std::string row_utf8(const unsigned char* cells) {
    return trimmed_text(
        cells, [](std::string& text, unsigned char code) { append_utf8(text, cp437_to_unicode(code)); });
}

void Grid::clear() {
    for (GridRow& cells : cells_) cells.fill(' ');
}

void Grid::scroll_up() {
    // Copies from the top row down, so each row is read before the next one overwrites it.
    std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
    cells_.back().fill(' ');
}

void Grid::set_row(int row, const unsigned char* cells) {
    std::memcpy(this->row(row), cells, screen_columns);
}

void Grid::erase_from(int column, int row) {
    // `column` is 1-based: 80 blanks one cell, 81 none.
    std::fill(this->row(row) + column - 1, this->row(row) + screen_columns, ' ');
}

int Grid::last_used_row() const {
    int last = screen_rows;
    while (last > 0 && blank_row(last)) --last;
    return last;
}
