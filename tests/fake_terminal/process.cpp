// process.hpp over the fake terminal (fake_terminal.hpp).
#include "common/platform/process.hpp"

#include <cstdlib>

#include "tests/fake_terminal/fake_terminal.hpp"

namespace process {

bool locale_is_utf8() { return fake::terminal().utf8; }

std::string program_name() { return "prog"; }

// No executable image here: the address itself stands for its offset.
std::uintptr_t code_offset(const void* return_address) {
    return reinterpret_cast<std::uintptr_t>(return_address);
}

std::uint64_t random_seed() { return 1; }

bool output_is_terminal() { return fake::terminal().output_is_terminal; }

int write_output(std::string_view text) {
    fake::Terminal& t = fake::terminal();
    t.output += text;
    if (t.output_is_terminal) fake::show(text);
    return 0;
}

int write_error(std::string_view text) {
    fake::terminal().error += text;
    return 0;
}

int close_output() { return 0; }

void end_by_broken_pipe() { std::abort(); }

}  // namespace process
