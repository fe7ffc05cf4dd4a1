// The recording display of the tests: keys from a string, and everything a
// test inspects afterwards (rows, history, transcript, bells, what went to
// standard output). The last session's recording stays until the next opens.
#pragma once

#include <string>
#include <vector>

#include "common/console/display.hpp"
#include "common/console/grid.hpp"

class RecordingDisplay final : public Display {
public:
    RecordingDisplay() { start(""); }
    // read_key gives the codes of `keys` in turn (0 followed by a scan code,
    // as the programs read them, for a key without a character; 3 for
    // Ctrl-Break); when they run out it ends the program
    // with code -1 and the error "keys ran out". Keys are typed only when the
    // program waits for one, so break_typed() is always false.
    void start(std::string keys);

    void row_changed(int row, int from, int to, const unsigned char* cells, bool erased) override;
    void scrolled() override;
    void cleared() override;
    void bell() override { ++bells_; }
    void cursor(int, int) override {}
    int read_key(KeyFor purpose, int timeout_ms) override;
    bool break_typed() override { return false; }
    void close(const std::string& report) override;

    std::string row_text(int row) const;
    const std::vector<std::string>& history() const { return history_; }
    int bells() const { return bells_; }
    const std::string& captured() const { return captured_; }
    unsigned char cell(int column, int row) const;

private:
    Grid cells_;
    std::vector<std::string> history_;
    std::string keys_;
    std::size_t next_ = 0;
    int bells_ = 0;
    std::string captured_;
};

// The recording of the last scripted session (run_scripted, open_scripted).
RecordingDisplay& recording();

// What the tests read of that recording, by name: recorded::row_text(3).
namespace recorded {

// Opens a scripted session on recording(), keys as RecordingDisplay::start.
void open_scripted(std::string keys);

// Row `row` as UTF-8 text, trailing blanks removed.
std::string row_text(int row);
// The rows that have left the top of the screen, oldest first, in the same
// form; a clear adds the rows it blanks down to the last non-blank one.
std::vector<std::string> history();
// The history followed by rows 1..25, with trailing empty rows removed.
std::vector<std::string> transcript();
// What was written to standard output (the run-time error report).
std::string captured_output();
// How many times the bell sounded.
int bells();
// The code page 437 code in a cell.
unsigned char cell(int column, int row);

}  // namespace recorded
