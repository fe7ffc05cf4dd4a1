#include "common/program/command_line.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/displays/plain_display.hpp"
#include "common/displays/terminal/terminal_display.hpp"
#include "common/platform/process.hpp"
#include "common/platform/tty.hpp"
#include "common/program/runner.hpp"

#ifndef PROGRAM_VERSION
#define PROGRAM_VERSION "0"
#endif

const std::string_view help_numbers = R"(NUMBERS
  An answer is an optional sign (+ or -), decimal digits with an optional
  point, and an optional exponent: E or e, an optional sign, and decimal
  digits, or $ and hexadecimal digits. So 12, -8, +12, 3.0, .5, 1e3, 1.5E+3
  and 1e$A (10 to the power 10) are numbers. Only the first 64 characters of
  the answer count, and whatever follows a blank on its line is ignored. A
  number is rounded to the nearest whole number, ties to even, when it is
  stored: 12.7 gives 13 and 2.5 gives 2. Text that is not a number ends the
  program with run-time error 106.

)";

const std::string_view help_terminal = R"(TERMINAL
  The dialogue needs a terminal of at least 80 columns and 24 rows that shows
  UTF-8 text and can place the cursor (not TERM=dumb). The program draws its
  80x25 screen below the shell prompt; rows that scroll off the top stay in
  the terminal's scrollback. Ctrl-Z stops the program, and fg draws its
  screen again; in the background it leaves the terminal alone until fg. A
  signal that ends the program leaves the terminal as it was found.

)";

const std::string_view help_error_report =
    R"(  A run-time error is reported on the last row as "Runtime error NNN at
  XXXX:XXXX." (on standard output), where NNN is the exit status and the
  eight hexadecimal digits locate the failing statement in the program.
)";

namespace {

void write_out(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

void usage(const ProgramInfo& program, std::FILE* to) {
    std::string name(program.name), synopsis(program.usage);
    std::fprintf(to, "usage: %s [%s]\n       %s --help | --version\n", name.c_str(), synopsis.c_str(),
                 name.c_str());
}

// An option starts with "--", or with "-" and a letter: no number does. A
// negative number ("-8", "-.5") is an answer.
bool is_option(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    char c = arg[1];
    return c == '-' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Print mode: each answer typed in turn and ended with Enter, every pause
// answered at once, and the screens on standard output. A run that cannot go
// on (an answer refused or missing) writes only its one line on stderr.
int print_program(const ProgramInfo& program, const std::vector<std::string_view>& answers) {
    std::string keys;
    for (std::string_view answer : answers) keys.append(answer).push_back('\r');
    set_utf8_output(process::locale_is_utf8());
    PlainDisplay plain(std::move(keys), ProgramEnd{2, {}, "an answer is missing (an empty answer is none)"});
    std::string text;
    plain.write_to(&text);
    ProgramEnd end = run_on(plain, program.body);
    std::string name(program.name);
    if (!end.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), end.error.c_str());
        return end.code;
    }
    write_out(stdout, text);
    if (std::fflush(stdout) != 0) {
        std::fprintf(stderr, "%s: cannot write the text: %s\n", name.c_str(), std::strerror(errno));
        return 1;
    }
    return end.code;
}

// The dialogue on the real terminal, glyphs as the locale allows: the
// program's own exit code, or 1 (with one line on standard error) when no
// usable terminal is there.
int dialogue(const ProgramInfo& program) {
    set_utf8_output(process::locale_is_utf8());
    TerminalDisplay terminal;
    std::string problem = terminal.open(program.usage);
    if (!problem.empty()) {
        tty::end_by_signal();  // one that came while the program waited for the terminal
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    ProgramEnd end = run_on(terminal, program.body, terminal.start_column(), terminal.start_row());
    // Ended by a signal: the terminal restored, the signal's own end now.
    tty::end_by_signal();
    if (!end.error.empty()) std::fprintf(stderr, "%s\n", end.error.c_str());
    return end.code;
}

}  // namespace

int program_main(const ProgramInfo& program, int argc, char** argv) {
    std::vector<std::string_view> answers;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!options_done && is_option(arg)) {
            if (arg == "--") {
                options_done = true;
            } else if (arg == "--help" || arg == "-h") {
                for (std::string_view part : {program.about, help_numbers, program.keys, help_terminal,
                                              program.exit_status, help_error_report})
                    write_out(stdout, part);
                return 0;
            } else if (arg == "--version" || arg == "-V") {
                std::string name(program.name);
                std::printf("%s %s\n", name.c_str(), PROGRAM_VERSION);
                return 0;
            } else {
                std::string name(program.name), option(arg);
                std::fprintf(stderr, "%s: unknown option %s\n", name.c_str(), option.c_str());
                usage(program, stderr);
                return 2;
            }
            continue;
        }
        answers.push_back(arg);
    }
    if (answers.empty()) return dialogue(program);
    if (static_cast<int>(answers.size()) != program.answers) {
        usage(program, stderr);
        return 2;
    }
    return print_program(program, answers);
}
