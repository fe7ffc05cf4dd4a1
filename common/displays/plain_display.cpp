#include "common/displays/plain_display.hpp"

#include <algorithm>
#include <utility>

#include "common/console/cp437.hpp"
#include "common/console/keys.hpp"

namespace {

// Appends a row's text as row_text gives it and a line feed. Printable ASCII
// goes out as itself in every character set: its runs are appended whole.
void append_row(std::string& text, const unsigned char* cells) {
    const std::size_t start = text.size();
    const int used = used_columns(cells);
    for (int column = 0; column < used;) {
        int end = column;
        while (end < used && cells[end] >= 32 && cells[end] < 127) ++end;
        text.append(reinterpret_cast<const char*>(cells) + column, static_cast<std::size_t>(end - column));
        if (end < used) append_cell_text(text, cells[end++]);
        column = end;
    }
    // A cell in use may still go out as a blank (a stand-in for 255).
    while (text.size() > start && text.back() == ' ') text.pop_back();
    text += '\n';
}

}  // namespace

PlainDisplay::PlainDisplay(std::string answers, ProgramEnd out_of_answers, bool asks_again)
    : answers_(std::move(answers)), out_of_answers_(std::move(out_of_answers)), asks_again_(asks_again) {}

void PlainDisplay::add_row(std::string& text, int row) const { append_row(text, cells_.row(row)); }

std::string PlainDisplay::text() const {
    std::string text = done_;
    const int last = cells_.last_used_row();
    for (int r = 1; r <= last; ++r) add_row(text, r);
    return text;
}

void PlainDisplay::row_changed(int row, int from, int to, const unsigned char* cells, bool erased) {
    if (!keep_text_) return;
    // Only the cells drawn or blanked have changed; mostly just one.
    unsigned char* kept = cells_.row(row);
    if (!erased && from == to) {
        kept[from - 1] = cells[from - 1];
        return;
    }
    const int end = erased ? screen_columns : to;
    std::copy(cells + from - 1, cells + end, kept + from - 1);
}

void PlainDisplay::scrolled() {
    if (!keep_text_) return;
    add_row(done_, 1);
    shown_ = true;
    cells_.scroll_up();
}

void PlainDisplay::cleared() {
    if (!keep_text_) return;
    int last = cells_.last_used_row();
    for (int r = 1; r <= last; ++r) add_row(done_, r);
    // A clear of a screen that never showed anything starts no page.
    if (shown_ || last > 0) done_ += "\f\n";
    shown_ = shown_ || last > 0;
    cells_.clear();
}

int PlainDisplay::read_key(KeyFor purpose, int) {
    if (next_ < answers_.size()) {
        const auto code = static_cast<unsigned char>(answers_[next_++]);
        // 0 and a scan code: the key without a character.
        if (code == key::extended && next_ < answers_.size())
            return key::with_scan_code(static_cast<unsigned char>(answers_[next_++]));
        return code;
    }
    if (purpose == KeyFor::pause) return ' ';
    throw out_of_answers_;
}

void PlainDisplay::close(const std::string&) {
    if (to_string_) *to_string_ += text();
}
