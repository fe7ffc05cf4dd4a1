#include "common/displays/plain_display.hpp"

#include <cstring>
#include <utility>

#include "common/console/cp437.hpp"

PlainDisplay::PlainDisplay(std::string answers, ProgramEnd out_of_answers, bool asks_again)
    : answers_(std::move(answers)), out_of_answers_(std::move(out_of_answers)), asks_again_(asks_again) {
    std::memset(cells_, ' ', sizeof cells_);
}

void PlainDisplay::add_row(std::string& text, const unsigned char* cells) const {
    std::size_t start = text.size();
    for (int i = 0; i < screen_columns; ++i) append_cell_text(text, cells[i]);
    while (text.size() > start && text.back() == ' ') text.pop_back();
    text += '\n';
}

int PlainDisplay::last_used() const {
    int last = screen_rows;
    for (; last > 0; --last)
        for (int i = 0; i < screen_columns; ++i)
            if (cells_[last - 1][i] != ' ' && cells_[last - 1][i] != 0) return last;
    return 0;
}

std::string PlainDisplay::text() const {
    std::string text = done_;
    for (int r = 0; r < last_used(); ++r) add_row(text, cells_[r]);
    return text;
}

void PlainDisplay::row_changed(int row, int, int, const unsigned char* cells, bool) {
    std::memcpy(cells_[row - 1], cells, screen_columns);
}

void PlainDisplay::scrolled() {
    add_row(done_, cells_[0]);
    shown_ = true;
    std::memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
    std::memset(cells_[screen_rows - 1], ' ', screen_columns);
}

void PlainDisplay::cleared() {
    int last = last_used();
    for (int r = 0; r < last; ++r) add_row(done_, cells_[r]);
    // A clear of a screen that never showed anything starts no page.
    if (shown_ || last > 0) done_ += "\f\n";
    shown_ = shown_ || last > 0;
    std::memset(cells_, ' ', sizeof cells_);
}

int PlainDisplay::read_key(KeyFor purpose, int) {
    if (next_ < answers_.size()) return static_cast<unsigned char>(answers_[next_++]);
    if (purpose == KeyFor::pause) return ' ';
    throw out_of_answers_;
}

void PlainDisplay::close(const std::string&) {
    if (to_string_) *to_string_ += text();
}
