// The recording display and the recorded:: queries over it (recording.hpp).
#include "tests/support/recording.hpp"

#include <utility>

#include "common/console/console.hpp"
#include "common/console/keys.hpp"
#include "common/ends/program_end.hpp"

// Mirrors the screen in a grid and keeps the rows that leave it in a history, both fed by the
// display callbacks, while read_key hands out a scripted string code by code. A session begins
// with start, which resets all of this state; close resets nothing, so the queries still answer
// afterwards. They all read one shared display, so the next session replaces the results.
void RecordingDisplay::start(std::string keys) {
    cells_.clear();
    history_.clear();
    keys_ = std::move(keys);
    next_ = 0;
    bells_ = 0;
    captured_.clear();
}

void RecordingDisplay::row_changed(int row, int, int, const unsigned char* cells, bool) {
    cells_.set_row(row, cells);
}

void RecordingDisplay::scrolled() {
    // Row 1 has to be saved before the grid moves up, or its text is lost.
    history_.push_back(row_utf8(cells_.row(1)));
    cells_.scroll_up();
}

void RecordingDisplay::cleared() {
    // A terminal moves the rows into its scrollback; so does the history.
    const int last = cells_.last_used_row();
    for (int r = 1; r <= last; ++r) history_.push_back(row_utf8(cells_.row(r)));
    cells_.clear();
}

int RecordingDisplay::read_key(KeyFor, int) {
    if (next_ == keys_.size()) throw ProgramEnd{-1, {}, "keys ran out"};
    // Without the cast, codes above 127 would turn negative where char is signed.
    const auto code = static_cast<unsigned char>(keys_[next_++]);
    // 0 and a scan code, as the programs read it: the key without a character.
    if (code == key::extended && next_ < keys_.size())
        return key::with_scan_code(static_cast<unsigned char>(keys_[next_++]));
    // A 0 that ends the keys has no scan code to pair with and is returned as it is.
    return code;
}

void RecordingDisplay::close(const std::string& report) {
    if (!report.empty()) captured_ += report + "\n";
}

std::string RecordingDisplay::row_text(int row) const {
    if (row < 1 || row > screen_rows) return {};
    return row_utf8(cells_.row(row));
}

unsigned char RecordingDisplay::cell(int column, int row) const {
    if (column < 1 || column > screen_columns || row < 1 || row > screen_rows) return ' ';
    return cells_.at(column, row);
}

RecordingDisplay& recording() {
    static RecordingDisplay display;
    return display;
}

namespace recorded {

void open_scripted(std::string keys) {
    recording().start(std::move(keys));
    console::open(recording());
}

std::string row_text(int row) { return recording().row_text(row); }
std::vector<std::string> history() { return recording().history(); }

std::vector<std::string> transcript() {
    std::vector<std::string> rows = history();
    // Blank rows in between stay: two history rows and text on rows 1 and 3 give five entries.
    for (int r = 1; r <= screen_rows; ++r) rows.push_back(row_text(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string captured_output() { return recording().captured(); }
int bells() { return recording().bells(); }
unsigned char cell(int column, int row) { return recording().cell(column, row); }

}  // namespace recorded
