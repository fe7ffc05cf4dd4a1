#include "common/displays/plain_display.hpp"

#include <utility>

#include "common/console/keys.hpp"

PlainDisplay::PlainDisplay(std::string answers, ProgramEnd out_of_answers, bool asks_again)
    : answers_(std::move(answers)), out_of_answers_(std::move(out_of_answers)), asks_again_(asks_again) {}

void PlainDisplay::add_row(std::string& text, int row) const { text += cells_.text(row) + '\n'; }

std::string PlainDisplay::text() const {
    std::string text = done_;
    const int last = cells_.last_used_row();
    for (int r = 1; r <= last; ++r) add_row(text, r);
    return text;
}

void PlainDisplay::row_changed(int row, int, int, const unsigned char* cells, bool) {
    if (keep_text_) cells_.set_row(row, cells);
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
