// Drawing on the terminal's rows (rows.hpp).
#include "common/displays/terminal/rows.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/platform/tty.hpp"

namespace terminal {

// Writes what is gathered; `show`: it ends with the cursor shown whatever it
// holds. A batch that draws in several places hides the cursor meanwhile
// against flicker. Text flowing from one place (an echoed key, the rows after
// a pause) needs no such pair, which would be most of the bytes sent while
// typing.
void write_out(State& t, bool show) {
    if (t.out.empty()) return;
    std::string batch = t.out_moves > 1 ? "\x1b[?25l" + t.out + "\x1b[?25h"
                        : show          ? t.out + "\x1b[?25h"
                                        : t.out;
    t.out.clear();
    t.out_moves = 0;
    t.written = std::chrono::steady_clock::now();
    if (!t.broken && !tty::write(batch)) t.broken = true;
}

void send_move(State& t, const std::string& seq) {
    t.out += seq;
    ++t.out_moves;
}

void move_to(State& t, int column, int row) {
    if (column == t.at_column && row == t.at_row) return;
    // To the start of this row or the next, as text flows: CR or CR LF (LF
    // above the bottom row only moves down), far shorter than a position.
    // Not after the last column, where a terminal may or may not be wrapping.
    if (column == 1 && t.at_column >= 1 && t.at_row >= 1 &&
        (row == t.at_row || (row == t.at_row + 1 && row <= t.height))) {
        t.out += row == t.at_row ? "\r" : "\r\n";
        t.at_column = 1, t.at_row = row;
        return;
    }
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row, column);
    send_move(t, seq);
    t.at_column = column, t.at_row = row;
}

void glyph(State& t, unsigned char code) {
    append_cell_text(t.out, code);
    t.lowest = std::max(t.lowest, t.at_row);
    // Past column 80 the terminal may be wrapping or not: position anew.
    if (++t.at_column > screen_columns) t.at_column = 0;
}

namespace {

// Text of one byte a column, at the terminal's cursor, which moves on.
void put_ascii(State& t, std::string_view text) {
    t.out += text;
    t.lowest = std::max(t.lowest, t.at_row);
    t.at_column += static_cast<int>(text.size());
    if (t.at_column > screen_columns) t.at_column = 0;  // as glyph()
}

}  // namespace

int terminal_column(const unsigned char* cells, int column) {
    if (utf8_output()) return column;
    int at = 1;
    for (int c = 1; c < column; ++c) at += cell_columns(cells[c - 1]);
    return at;
}

std::string ascii_row(const unsigned char* cells, int width, int through) {
    std::string text;
    const int last = std::max(used_columns(cells), through);
    for (int column = 1; column <= last; ++column) append_cell_text(text, cells[column - 1]);
    const auto room = static_cast<std::size_t>(std::max(width, 1));
    if (text.size() > room) {
        text.resize(room - 1);
        text += '>';
    }
    return text;
}

void draw_change(State& t, int r, const unsigned char* was, const unsigned char* now, int from, int to,
                 bool erased) {
    const std::string before = ascii_row(was, t.width), after = ascii_row(now, t.width, erased ? 0 : to);
    auto cut = [&t](const unsigned char* cells) {
        return terminal_column(cells, used_columns(cells) + 1) - 1 > t.width;
    };
    const int next = terminal_column(now, to + 1);
    // The cells after `to` stay where they stood, unless a stand-in of
    // another width came or went, or the window's cut moved.
    const bool moved = next != terminal_column(was, to + 1) || cut(was) || cut(now);
    std::size_t start = static_cast<std::size_t>(terminal_column(now, from) - 1);
    std::size_t stop = after.size();
    if (moved) {
        std::size_t same = 0;  // the columns both show alike, a missing one as a blank
        auto at = [](const std::string& text, std::size_t i) { return i < text.size() ? text[i] : ' '; };
        while (same < std::max(before.size(), after.size()) && at(before, same) == at(after, same)) ++same;
        start = std::min(start, same);
    } else {
        stop = std::min(stop, static_cast<std::size_t>(next - 1));
    }
    if (start < stop) {
        move_to(t, static_cast<int>(start) + 1, r);
        put_ascii(t, std::string_view(after).substr(start, stop - start));
    }
    // What stood beyond the row's new end: blanked where the model was, or
    // moved left by a narrower cell.
    const std::size_t end = std::max(start, after.size());
    if ((erased || (moved && before.size() > end)) && end < static_cast<std::size_t>(t.width)) {
        move_to(t, static_cast<int>(end) + 1, r);
        t.out += "\x1b[K";
    }
}

void draw_cells(State& t, int r, const unsigned char* cells, int from) {
    if (!utf8_output()) {
        const std::string text = ascii_row(cells, t.width);
        const auto start = static_cast<std::size_t>(terminal_column(cells, from) - 1);
        if (start >= text.size()) return;
        move_to(t, static_cast<int>(start) + 1, r);
        put_ascii(t, std::string_view(text).substr(start));
        return;
    }
    const int end = used_columns(cells);
    if (end < from) return;
    move_to(t, from, r);
    for (int column = from; column <= end; ++column) glyph(t, cells[column - 1]);
}

namespace {

// Draws a screen row that has just come into view (and so is blank) from the model.
void redraw(State& t, int row) {
    if (row >= 1 && row <= screen_rows) draw_cells(t, row + t.off, t.cells.row(row));
}

}  // namespace

void rows_moved(State& t, int n) {
    t.off += n;
    for (int* r : {&t.lowest, &t.shell_rows})
        if (*r > 0) *r = std::clamp(*r + n, 0, t.height);
}

void scroll_rows(State& t, int n) {
    if (n > 0) {
        move_to(t, 1, t.height);
        send_move(t, std::string(static_cast<std::size_t>(n), '\n'));
        rows_moved(t, -n);
    } else if (n < 0) {
        n = std::min(-n, t.height);
        move_to(t, 1, 1);
        send_move(t, "\x1b[" + std::to_string(n) + "L");
        rows_moved(t, n);
    }
}

// Downwards by line feeds on the terminal's bottom row, which send its top
// rows into the scrollback; upwards (a short terminal and a jump up) by
// inserting rows at its top.
void show_row(State& t, int row, bool skip_redraw) {
    int r = row + t.off;
    if (r > t.height) {
        int n = r - t.height;
        scroll_rows(t, n);
        if (!skip_redraw)
            for (int k = std::max(1, t.height - n + 1); k <= t.height; ++k) redraw(t, k - t.off);
    } else if (r < 1) {
        int n = std::min(1 - r, t.height);
        scroll_rows(t, -n);
        for (int k = 1; k <= n; ++k) redraw(t, k - t.off);
    }
}

void place_cursor(State& t) {
    show_row(t, t.model_row);
    // Right after a stand-in of two columns, if need be; never past the window.
    const int column = terminal_column(t.cells.row(t.model_row), t.model_column);
    move_to(t, std::min(column, std::max(t.width, screen_columns)), t.model_row + t.off);
}

void fresh_line(State& t) {
    int last = 0;
    for (int row = t.model_row; row <= screen_rows; ++row)
        if (!t.cells.blank_row(row)) last = row;
    if (t.model_column == 1 && last == 0) return place_cursor(t);
    int row = std::max(last, t.model_row);
    show_row(t, row);
    int r = row + t.off;
    if (r < t.height) {
        move_to(t, 1, r + 1);
    } else {
        move_to(t, 1, r);
        send_move(t, "\n");
    }
}

}  // namespace terminal
