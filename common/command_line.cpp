#include "common/command_line.hpp"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<langinfo.h>)
#include <langinfo.h>
#endif

#include "common/console.hpp"
#include "common/cp437.hpp"
#include "common/plain_display.hpp"
#include "common/runner.hpp"

#ifndef PROGRAM_VERSION
#define PROGRAM_VERSION "0"
#endif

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

// Whether the user's locale reads its text as UTF-8; the glyphs go out as
// one-cell stand-ins where it does not.
bool locale_is_utf8() {
    if (std::setlocale(LC_CTYPE, "") == nullptr) return true;
#if __has_include(<langinfo.h>)
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
#else
    bool utf8 = true;
#endif
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

// Print mode: each answer typed in turn and ended with Enter, every pause
// answered at once, and the screens on standard output. A run that cannot go
// on (an answer refused or missing) writes only its one line on stderr.
int print_program(const ProgramInfo& program, const std::vector<std::string_view>& answers) {
    std::string keys;
    for (std::string_view answer : answers) keys.append(answer).push_back('\r');
    set_utf8_output(locale_is_utf8());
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
                write_out(stdout, program.help);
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
    if (answers.empty()) return run_program(program.body);
    if (static_cast<int>(answers.size()) != program.answers) {
        usage(program, stderr);
        return 2;
    }
    return print_program(program, answers);
}
