// The real terminal as a display: the screen model's changes drawn inline,
// under the shell prompt like the output of any command, and the keyboard
// decoded into console key codes. Portable: the bytes go through the platform
// layer of common/platform/tty.hpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/console/display.hpp"

namespace terminal {
struct State;  // common/displays/terminal/terminal_state.hpp
}

class TerminalDisplay final : public Display {
public:
    TerminalDisplay();
    ~TerminalDisplay() override;
    TerminalDisplay(const TerminalDisplay&) = delete;
    TerminalDisplay& operator=(const TerminalDisplay&) = delete;

    // Takes the terminal. Returns an empty string on success, or the one line
    // for standard error when it cannot be used (no terminal, one that cannot
    // place the cursor, too small), leaving nothing changed. `answers`: the
    // program's arguments for print mode ("A P"), which that line names.
    std::string open(std::string_view answers = {});
    // Where the terminal's cursor stood at the start, as a screen position.
    int start_column() const;
    int start_row() const;

    void row_changed(int row, int from, int to, const unsigned char* cells, bool erased) override;
    void scrolled() override;
    void cleared() override;
    void bell() override;
    void cursor(int column, int row) override;
    int read_key(KeyFor purpose, int timeout_ms) override;
    bool break_typed() override;
    bool report_on_screen() const override { return false; }
    // Writes the report with a line end on standard output (at the cursor
    // when that is the terminal), leaves the cursor visible at the start of a
    // fresh line under everything shown, and restores the terminal exactly as
    // open() found it.
    void close(const std::string& report) override;
    // The errno of the write of the report that failed in close(), 0 when
    // it went out (EPIPE: standard output's reader had gone).
    int report_error() const;

private:
    std::unique_ptr<terminal::State> s_;
};
