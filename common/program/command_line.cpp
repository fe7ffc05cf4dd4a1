#include "common/program/command_line.hpp"

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/console/keys.hpp"
#include "common/displays/terminal/terminal_display.hpp"
#include "common/document/formats.hpp"
#include "common/platform/process.hpp"
#include "common/platform/tty.hpp"
#include "common/program/runner.hpp"
#include "common/program/sheet.hpp"
#include "common/program/worked_example.hpp"
#include "common/tutor/tutor.hpp"

#ifndef PROGRAM_VERSION
#define PROGRAM_VERSION "0"
#endif
#ifndef PROGRAM_PACKAGE
#define PROGRAM_PACKAGE "numtheory-console"
#endif

// After the version: who holds the copyright and under which licence (the
// file LICENSE).
const std::string_view version_notice =
    "Copyright (c) 2026 The mulwalk and rootmod authors\n"
    "MIT License: free to use, copy, change and share; there is NO WARRANTY.\n";

namespace {

// EX_IOERR of <sysexits.h>: a write was lost.
constexpr int lost_write_status = 74;

// Every write of the command line goes through here, so that none is lost
// unnoticed: the first that fails is kept, and nothing is written after it
// but the line that says so (finish()).
struct Writes {
    std::string name;  // the program's, for the messages
    bool utf8 = true;  // the locale's character set is UTF-8
    int lost = 0;      // the errno of the first write that failed, 0 while none has

    void out(std::string_view text) {
        if (lost == 0) lost = process::write_output(text);
    }
    void err(std::string_view text) {
        if (lost == 0) lost = process::write_error(text);
    }
};

// A message of the program's own as the locale can show it: each glyph
// outside ASCII as the screen shows it (UTF-8, or its one-byte stand-in).
std::string in_locale(const Writes& w, std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            out += text[at++];
            continue;
        }
        char32_t c = next_utf8(text, at);
        int code = c == not_a_character ? -1 : unicode_to_cp437(c);
        if (code > 0)
            append_cell_text(out, static_cast<unsigned char>(code));
        else if (w.utf8 && c != not_a_character)
            append_utf8(out, c);
        else
            out += '?';
    }
    return out;
}

std::string usage(const ProgramInfo& program, const SheetMaker* sheet) {
    std::string name(program.name);
    return "usage: " + name + " [" + std::string(program.usage) + "]\n" + "       " + name +
           " --format=NAME " + std::string(program.usage) + "   (NAME: " + document::format_names() + ")\n" +
           "       " + name + " --try [[--format=NAME] " + std::string(program.usage) + " [V...]]\n" +
           (sheet ? sheet_usage(program) : "") + "       " + name + " --help | --version\n";
}

// An option starts with "--", or with "-" and a letter: no number does. A
// negative number ("-8", "-.5") is an answer.
bool is_option(std::string_view arg) {
    if (arg.size() < 2 || arg[0] != '-') return false;
    char c = arg[1];
    return c == '-' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Print mode: each answer typed in turn and ended with Enter, every pause
// answered at once, and the screens (or the document) on standard output. A
// run that cannot go on (an answer refused or missing) writes only its one
// line on stderr; a judged one (--try) may say more there beside its text.
int print_program(Writes& w, const WorkedExample& example) {
    if (example.error.empty()) w.out(example.text);
    const std::string& line = example.error.empty() ? example.note : example.error;
    if (!line.empty()) w.err(w.name + ": " + in_locale(w, line) + "\n");
    return example.status;
}

// The dialogue on the real terminal: the program's own exit code, or 1
// (with one line on standard error) when no usable terminal is there.
// `try_it`: a tutor asks for each value the run derives.
int dialogue(Writes& w, const ProgramInfo& program, bool try_it) {
    TerminalDisplay terminal;
    std::string problem = terminal.open(program.usage);
    if (!problem.empty()) {
        tty::end_by_signal();  // one that came while the program waited for the terminal
        w.err(problem + "\n");
        return 1;
    }
    tutor::Dialogue tutor;
    std::function<void()> body = program.body;
    if (try_it) body = [&] { tutor::run(tutor, program.body); };
    ProgramEnd end = run_on(terminal, body, terminal.start_column(), terminal.start_row());
    // Ended by a signal: the terminal restored, the signal's own end now.
    tty::end_by_signal();
    if (w.lost == 0) w.lost = terminal.report_error();
    if (!end.error.empty()) w.err(in_locale(w, end.error) + "\n");
    return end.code;
}

// The exit status once every write is accounted for: the program's own when
// all went out; when one was lost, 74 and one line on standard error that
// says so. A reader of standard output that closed early (| head -1) ends
// the program quietly, as it ends the shell's own tools; but the dialogue
// keeps its status, as its standard output carries only the report.
int finish(Writes& w, int status, bool in_dialogue) {
    if (w.lost == 0) w.lost = process::close_output();
    if (w.lost == 0) return status;
    if (w.lost == EPIPE) {
        if (in_dialogue) return status;
        process::end_by_broken_pipe();
    }
    // Standard error may be what failed: the line is tried all the same.
    (void)process::write_error(w.name + ": cannot write the text: " + std::strerror(w.lost) + "\n");
    return lost_write_status;
}

int run_command_line(Writes& w, const ProgramInfo& program, const SheetMaker* sheet, int argc, char** argv,
                     bool& in_dialogue) {
    if (sheet != nullptr && asks_for_sheet(argc, argv)) {
        SheetResult made = make_sheet(program, *sheet, argc, argv, process::random_seed());
        // A document is UTF-8 whatever the locale; a text sheet as the screens go out.
        w.out(made.text ? in_locale(w, made.out) : made.out);
        if (!made.note.empty()) w.err(in_locale(w, made.note) + "\n");
        if (!made.err.empty()) w.err(in_locale(w, made.err) + usage(program, sheet));
        return made.status;
    }
    std::vector<std::string_view> answers;
    bool options_done = false;
    const document::Format* format = &document::formats().front();  // text
    bool format_given = false;
    bool try_it = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!options_done && is_option(arg)) {
            if (arg == "--") {
                options_done = true;
            } else if (arg == "--format" || arg.starts_with("--format=")) {
                std::string_view name;
                if (arg == "--format") {
                    if (i + 1 == argc) {
                        w.err(w.name + ": --format needs a name (" + document::format_names() + ")\n" +
                              usage(program, sheet));
                        return 2;
                    }
                    name = argv[++i];
                } else {
                    name = arg.substr(std::string_view("--format=").size());
                }
                format = document::format_named(name);
                if (format == nullptr) {
                    w.err(w.name + ": unknown format " + quoted_text(name, w.utf8) +
                          " (the formats: " + document::format_names() + ")\n" + usage(program, sheet));
                    return 2;
                }
                format_given = true;
            } else if (arg == "--try") {
                try_it = true;
            } else if (arg == "--help" || arg == "-h") {
                w.out(program.help);
                return 0;
            } else if (arg == "--version" || arg == "-V") {
                // As GNU programs open theirs: the program, its package, the version.
                w.out(w.name + " (" PROGRAM_PACKAGE ") " PROGRAM_VERSION "\n" + std::string(version_notice));
                return 0;
            } else {
                w.err(w.name + ": unknown option " + quoted_text(arg, w.utf8) + "\n" + usage(program, sheet));
                return 2;
            }
            continue;
        }
        answers.push_back(arg);
    }
    if (answers.empty() && format_given) {
        w.err(w.name + ": --format is for print mode: give the answers too\n" + usage(program, sheet));
        return 2;
    }
    if (answers.empty()) {
        in_dialogue = true;
        return dialogue(w, program, try_it);
    }
    const auto asked = static_cast<std::size_t>(program.answers);
    if (answers.size() < asked || (answers.size() > asked && !try_it)) {
        w.err(usage(program, sheet));
        return 2;
    }
    if (!try_it) return print_program(w, run_worked_example(program, answers, *format));
    // The student's values follow the answers.
    const std::vector<std::string_view> values(answers.begin() + program.answers, answers.end());
    answers.resize(asked);
    return print_program(w, run_judged_example(program, answers, values, *format));
}

}  // namespace

int program_main(const ProgramInfo& program, int argc, char** argv, const SheetMaker* sheet) {
    Writes w;
    w.name = program.name;
    // Glyphs as the locale allows, on the screen and in the messages alike.
    w.utf8 = process::locale_is_utf8();
    set_utf8_output(w.utf8);
    bool in_dialogue = false;
    int status = run_command_line(w, program, sheet, argc, argv, in_dialogue);
    return finish(w, status, in_dialogue);
}
