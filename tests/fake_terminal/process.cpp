// process.hpp over the fake terminal (fake_terminal.hpp).
#include "common/platform/process.hpp"

#include "tests/fake_terminal/fake_terminal.hpp"

namespace process {

bool locale_is_utf8() { return fake::terminal().utf8; }

std::string program_name() { return "prog"; }

bool output_is_terminal() { return fake::terminal().output_is_terminal; }

void write_output(std::string_view text) {
    fake::Terminal& t = fake::terminal();
    t.output += text;
    if (t.output_is_terminal) fake::show(text);
}

}  // namespace process
