#include "web/session.hpp"

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "common/display.hpp"
#include "common/plain_display.hpp"
#include "common/runner.hpp"
#include "common/terminal_display.hpp"

namespace {

// NOLINTNEXTLINE: the body is JavaScript.
EM_JS(void, host_transcript, (const char* text, int length), {
    Module.tty.transcript(UTF8ToString(text, length));
});

// Every change of the screen to both displays; the keys from the terminal.
// The run-time error report is drawn on the screen (both show it, as a
// terminal would where the report comes out at its cursor), so the terminal
// closes without writing it again.
class BothDisplays final : public Display {
public:
    BothDisplays(TerminalDisplay& terminal, PlainDisplay& plain) : terminal_(terminal), plain_(plain) {}

    void row_changed(int row, int from, int to, const unsigned char* cells, bool erased) override {
        terminal_.row_changed(row, from, to, cells, erased);
        plain_.row_changed(row, from, to, cells, erased);
    }
    void scrolled() override {
        terminal_.scrolled();
        plain_.scrolled();
    }
    void cleared() override {
        terminal_.cleared();
        plain_.cleared();
    }
    void bell() override { terminal_.bell(); }
    void cursor(int column, int row) override { terminal_.cursor(column, row); }
    int read_key(KeyFor purpose, int timeout_ms) override { return terminal_.read_key(purpose, timeout_ms); }
    bool break_typed() override { return terminal_.break_typed(); }
    bool report_on_screen() const override { return true; }
    bool asks_again() const override { return terminal_.asks_again(); }
    void close(const std::string& report) override {
        terminal_.close("");
        plain_.close(report);
    }

private:
    TerminalDisplay& terminal_;
    PlainDisplay& plain_;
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
    ProgramEnd end = run_on(both, body, terminal.start_column(), terminal.start_row());
    host_transcript(text.data(), static_cast<int>(text.size()));
    if (!end.error.empty()) std::fprintf(stderr, "%s\n", end.error.c_str());
    return end.code;
}
