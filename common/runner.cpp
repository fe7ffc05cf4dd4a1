/*
 * Runs a program body on an opened display and turns the ProgramEnd it may throw into an exit
 * status, the terminal and plain entry points differing only in the display they set up.
 */
#include "common/runner.hpp"

#include <utility>

#include "common/console.hpp"
#include "common/cp437.hpp"
#include "common/plain_display.hpp"
#include "common/terminal_display.hpp"
#include "common/tty.hpp"
#include "common/whole.hpp"

ProgramEnd run_on(Display& display, const std::function<void()>& body, int column, int row) {
    establish_evaluation_settings();
    console::open(display, column, row);
    ProgramEnd end;
    try {
        body();
    } catch (const ProgramEnd& e) {
        // A throw from any depth of the body lands here, its locals already destroyed by the
        // unwinding.
        end = e;
    }
    // Closing comes before the caller's finish() prints end.error, so that line follows the
    // display's last output.
    console::close(end.report);
    return end;
}

namespace {

int finish(const ProgramEnd& end) {
    if (!end.error.empty()) std::fprintf(stderr, "%s\n", end.error.c_str());
    return end.code;
}

}  // namespace

int run_program(void (*body)()) {
    set_utf8_output(tty::locale_is_utf8());
    TerminalDisplay terminal;
    std::string problem = terminal.open();
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    return finish(run_on(terminal, body, terminal.start_column(), terminal.start_row()));
}

int run_plain(void (*body)(), std::string answers, ProgramEnd out_of_answers, std::FILE* out) {
    set_utf8_output(tty::locale_is_utf8());
    PlainDisplay plain(std::move(answers), std::move(out_of_answers));
    plain.write_to(out);
    return finish(run_on(plain, body));
}
