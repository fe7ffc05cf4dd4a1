#include "web/session.hpp"

#include <emscripten.h>

#include <cstdio>
#include <string>

#include "common/displays/both_displays.hpp"
#include "common/displays/plain_display.hpp"
#include "common/displays/terminal/terminal_display.hpp"
#include "common/program/runner.hpp"

namespace {

// NOLINTNEXTLINE: the body is JavaScript.
EM_JS(void, host_transcript, (const char* text, int length),
      { Module.tty.transcript(UTF8ToString(text, length)); });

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
