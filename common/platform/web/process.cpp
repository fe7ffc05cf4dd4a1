// The process in the browser: the program's name comes from the page's host
// object (Module.tty.program), standard output is the page's terminal (or,
// for a run with arguments, whatever the host keeps it in: a host with
// outputIsTerminal false takes the bytes as print mode writes them), and the
// page always shows UTF-8. The module has no image base to give.
#include "common/platform/process.hpp"

#include <emscripten.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// NOLINTBEGIN: the body is JavaScript.
EM_JS(int, host_name, (char* buffer, int capacity),
      { return stringToUTF8(Module.tty.program, buffer, capacity); });
// NOLINTEND

// Writes to the terminal as web/tty.cpp does.
EM_JS(void, host_write_output, (const char* bytes, int length),
      { Module.tty.write(HEAPU8.slice(bytes, bytes + length)); });

// Standard output is the terminal unless the host says otherwise (a host
// without the field is the terminal's).
EM_JS(int, host_output_is_terminal, (), { return Module.tty.outputIsTerminal == false ? 0 : 1; });

// A fixed anchor within the program's code, from which code offsets count.
void code_anchor() {}

}  // namespace

namespace process {

bool locale_is_utf8() { return true; }

std::string program_name() {
    char name[64];
    host_name(name, sizeof name);
    return name;
}

std::uintptr_t code_offset(const void* return_address) {
    return reinterpret_cast<std::uintptr_t>(return_address) - 1 -
           reinterpret_cast<std::uintptr_t>(&code_anchor);
}

// The browser's crypto.getRandomValues, through the C library's entropy.
std::uint64_t random_seed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
}

bool output_is_terminal() { return host_output_is_terminal() != 0; }

// Standard output on the terminal, which the programs expect to turn a line
// feed into CR LF, as a terminal in its usual settings does; elsewhere the
// bytes as they are. The page takes every byte.
int write_output(std::string_view text) {
    if (!output_is_terminal()) {
        host_write_output(text.data(), static_cast<int>(text.size()));
        return 0;
    }
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    host_write_output(out.data(), static_cast<int>(out.size()));
    return 0;
}

// Emscripten hands standard error to the page's console.
int write_error(std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stderr) == text.size() ? 0 : EIO;
}

int close_output() { return 0; }

// The page has no pipes: nothing ever calls this.
void end_by_broken_pipe() { std::_Exit(141); }

}  // namespace process
