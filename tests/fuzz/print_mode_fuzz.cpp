// libFuzzer target: the command line of both programs in-process, on fuzzed
// argument strings, print mode above all. The first byte picks a program
// (bit 0) and print mode's format (bits 1 and 2: text, or --format=markdown,
// html or latex before the rest); the rest, split at NUL bytes, are its
// arguments (at most eight).
//
// Every run must end with an exit status the programs document, without a
// crash or undefined behaviour (build with the sanitizers). The dialogue is
// not for here: a command line that might start it (no argument that is
// surely an answer) is passed over. Standard output goes to /dev/null; run
// with -close_fd_mask=2 to silence the one-line refusals on standard error
// (their failed writes end no run otherwise).
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/program/command_line.hpp"
#include "mulwalk/walkthrough.hpp"
#include "rootmod/rootmod.hpp"

namespace {

// The command line needs the programs' names, synopses, answer counts and
// bodies; their help texts are not print mode's business.
const ProgramInfo programs[] = {
    {"mulwalk", "D A B M", 4, "", mulwalk::run},
    {"rootmod", "A P", 2, "", rootmod::run},
};

// Standard output is /dev/null for every run: print mode closes it at its end.
void output_to_nowhere() {
    int fd = ::open("/dev/null", O_WRONLY);  // 1 itself when that was closed
    if (fd < 0 || ::dup2(fd, 1) != 1) std::abort();
    if (fd != 1) ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    output_to_nowhere();
    const ProgramInfo& program = programs[data[0] & 1];
    std::vector<std::string> args{std::string(program.name)};
    static const char* const formats[] = {nullptr, "--format=markdown", "--format=html", "--format=latex"};
    const char* format = formats[(data[0] >> 1) & 3];
    if (format) args.emplace_back(format);
    std::string arg;
    for (std::size_t i = 1; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg += static_cast<char>(data[i]);
        }
    }
    if (args.size() > (format ? 10u : 9u)) return 0;
    // An argument that does not start with '-' is an answer wherever it
    // stands, so the program cannot take the dialogue.
    bool answer = false;
    for (std::size_t i = format ? 2 : 1; i < args.size(); ++i)
        answer = answer || args[i].empty() || args[i][0] != '-';
    if (!answer) return 0;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int code = program_main(program, static_cast<int>(args.size()), argv.data());
    switch (code) {
    case 0:    // a normal end, a stop, --help, --version
    case 2:    // usage, or an answer the dialogue would ask for again
    case 106:  // text that is not a number
    case 200:  // a division by zero
    case 207:  // a value no Whole holds
    case 255:  // a Ctrl-C typed in an answer
        return 0;
    default: std::abort();
    }
}
