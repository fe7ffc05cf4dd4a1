#include "web/session.hpp"

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/console/grid.hpp"
#include "common/console/keys.hpp"
#include "common/displays/both_displays.hpp"
#include "common/displays/plain_display.hpp"
#include "common/displays/terminal/terminal_display.hpp"
#include "common/program/runner.hpp"

namespace {

// NOLINTBEGIN: the bodies are JavaScript.
EM_JS(void, host_transcript, (const char* text, int length),
      { Module.tty.transcript(UTF8ToString(text, length)); });

// What the program waits for: 1 a typed line, 2 a pause, 0 nothing (it runs).
EM_JS(void, host_waiting, (int what), { Module.tty.waiting(what); });

// A line the program has read, as it stood on the screen at its Enter.
EM_JS(void, host_answered, (const char* text, int length),
      { Module.tty.answered(UTF8ToString(text, length)); });
// NOLINTEND

// The display the program runs on: the real terminal and the plain text
// together, telling the page what the program waits for (its touch keys
// offer Continue at a pause; a link types its answers into a line) and each
// line it read (for the link to this run). The line is taken from the
// screen, from where the cursor stood when the line began to where it stands
// at the Enter, so that every editing key has had its effect on it.
class PageDisplay final : public Display {
public:
    explicit PageDisplay(Display& inner) : inner_(inner) {}

    void row_changed(int row, int from, int to, const unsigned char* cells, bool erased) override {
        cells_.set_row(row, cells);
        inner_.row_changed(row, from, to, cells, erased);
    }
    void scrolled() override {
        cells_.scroll_up();
        if (in_line_) --line_row_;
        inner_.scrolled();
    }
    void cleared() override {
        cells_.clear();
        in_line_ = false;
        inner_.cleared();
    }
    void bell() override { inner_.bell(); }
    void cursor(int column, int row) override {
        column_ = column, row_ = row;
        inner_.cursor(column, row);
    }
    int read_key(KeyFor purpose, int timeout_ms) override {
        const bool line = purpose == KeyFor::line;
        if (line && !in_line_) in_line_ = true, line_column_ = column_, line_row_ = row_;
        if (!line) in_line_ = false;
        host_waiting(line ? 1 : 2);
        int key = inner_.read_key(purpose, timeout_ms);
        host_waiting(0);
        if (line && key == key::enter) {
            in_line_ = false;
            std::string text = line_text();
            host_answered(text.data(), static_cast<int>(text.size()));
        }
        return key;
    }
    bool break_typed() override { return inner_.break_typed(); }
    bool report_on_screen() const override { return inner_.report_on_screen(); }
    bool asks_again() const override { return inner_.asks_again(); }
    void close(const std::string& report) override { inner_.close(report); }

private:
    // The cells from the line's start to the cursor; a long line wraps onto
    // the next row, and rows that scrolled meanwhile moved its start up.
    std::string line_text() const {
        std::string text;
        int from = (line_row_ - 1) * screen_columns + line_column_ - 1;
        const int to = (row_ - 1) * screen_columns + column_ - 1;
        if (from < 0) from = 0;
        for (int at = from; at < to; ++at)
            append_cell_text(text, cells_.at(at % screen_columns + 1, at / screen_columns + 1));
        return text;
    }

    Display& inner_;
    Grid cells_;                          // the screen as the program drew it
    int column_ = 1, row_ = 1;            // the cursor
    bool in_line_ = false;                // a line is being typed
    int line_column_ = 1, line_row_ = 1;  // where it began
};

}  // namespace

int run_in_browser(void (*body)()) {
    TerminalDisplay terminal;
    std::string problem = terminal.open();
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    // Its keys are never read: the terminal's are.
    PlainDisplay plain({}, ProgramEnd{});
    std::string text;
    plain.write_to(&text);
    BothDisplays both(terminal, plain);
    PageDisplay page(both);
    ProgramEnd end = run_on(page, body, terminal.start_column(), terminal.start_row());
    host_transcript(text.data(), static_cast<int>(text.size()));
    if (!end.error.empty()) std::fprintf(stderr, "%s\n", end.error.c_str());
    return end.code;
}
