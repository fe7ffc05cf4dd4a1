#include "common/program_end.hpp"

#include <cstdint>
#include <cstdio>

extern "C" const char __executable_start[];  // NOLINT(bugprone-reserved-identifier): linker symbol

void end_program(int code) { throw ProgramEnd{code, {}}; }

std::string run_time_error_report(int code, const void* where) {
    // The offset into the executable, as segment:offset-style halves. `where`
    // is a return address: one byte back stands inside the failing call, so
    // addr2line names the statement itself.
    auto offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(where) - 1 -
                                             reinterpret_cast<std::uintptr_t>(__executable_start));
    char text[48];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code % 1000,
                  static_cast<unsigned>(offset >> 16), static_cast<unsigned>(offset & 0xFFFF));
    return text;
}

void run_time_error(int code, const void* where) {
    throw ProgramEnd{code, run_time_error_report(code, where)};
}
