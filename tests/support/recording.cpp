#include "tests/support/recording.hpp"

#include <cstring>
#include <utility>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/ends/program_end.hpp"

namespace {

std::string text_of(const unsigned char* cells) {
    std::string text;
    for (int i = 0; i < screen_columns; ++i) append_utf8(text, cp437_to_unicode(cells[i]));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace

void RecordingDisplay::start(std::string keys) {
    std::memset(cells_, ' ', sizeof cells_);
    history_.clear();
    keys_ = std::move(keys);
    next_ = 0;
    bells_ = 0;
    captured_.clear();
}

void RecordingDisplay::row_changed(int row, int, int, const unsigned char* cells, bool) {
    std::memcpy(cells_[row - 1], cells, screen_columns);
}

void RecordingDisplay::scrolled() {
    history_.push_back(text_of(cells_[0]));
    std::memmove(cells_[0], cells_[1], sizeof cells_ - sizeof cells_[0]);
    std::memset(cells_[screen_rows - 1], ' ', screen_columns);
}

void RecordingDisplay::cleared() {
    // A terminal moves the rows into its scrollback; so does the history.
    int last = screen_rows;
    while (last > 0 && text_of(cells_[last - 1]).empty()) --last;
    for (int r = 0; r < last; ++r) history_.push_back(text_of(cells_[r]));
    std::memset(cells_, ' ', sizeof cells_);
}

int RecordingDisplay::read_key(KeyFor, int) {
    if (next_ == keys_.size()) throw ProgramEnd{-1, "keys ran out"};
    return static_cast<unsigned char>(keys_[next_++]);
}

void RecordingDisplay::close(const std::string& report) {
    if (!report.empty()) captured_ += report + "\n";
}

std::string RecordingDisplay::row_text(int row) const {
    if (row < 1 || row > screen_rows) return {};
    return text_of(cells_[row - 1]);
}

unsigned char RecordingDisplay::cell(int column, int row) const {
    if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) return ' ';
    return cells_[row - 1][column - 1];
}

RecordingDisplay& recording() {
    static RecordingDisplay display;
    return display;
}

namespace console {

void open_scripted(std::string keys) {
    recording().start(std::move(keys));
    open(recording());
}

std::string row_text(int row) { return recording().row_text(row); }
std::vector<std::string> history() { return recording().history(); }

std::vector<std::string> transcript() {
    std::vector<std::string> rows = history();
    for (int r = 1; r <= screen_rows; ++r) rows.push_back(row_text(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string captured_output() { return recording().captured(); }
int bells() { return recording().bells(); }
unsigned char cell(int column, int row) { return recording().cell(column, row); }

}  // namespace console
