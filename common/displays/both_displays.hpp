// Two displays as one: every change of the screen goes to both, the keys
// come from the first. The page runs the real terminal with a plain display
// alongside, whose text is what print mode writes for the same answers.
#pragma once

#include <string>

#include "common/console/display.hpp"

// The run-time error report is drawn on the screen (both show it, as a
// terminal would where the report comes out at its cursor), so the terminal
// closes without writing it again.
class BothDisplays final : public Display {
public:
    BothDisplays(Display& first, Display& second) : first_(first), second_(second) {}

    void row_changed(int row, int from, int to, const unsigned char* cells, bool erased) override {
        first_.row_changed(row, from, to, cells, erased);
        second_.row_changed(row, from, to, cells, erased);
    }
    void scrolled() override {
        first_.scrolled();
        second_.scrolled();
    }
    void cleared() override {
        first_.cleared();
        second_.cleared();
    }
    void bell() override { first_.bell(); }
    void cursor(int column, int row) override { first_.cursor(column, row); }
    int read_key(KeyFor purpose, int timeout_ms) override { return first_.read_key(purpose, timeout_ms); }
    bool break_typed() override { return first_.break_typed(); }
    bool report_on_screen() const override { return true; }
    bool asks_again() const override { return first_.asks_again(); }
    void close(const std::string& report) override {
        first_.close("");
        second_.close(report);
    }

private:
    Display& first_;
    Display& second_;
};
