/*
 * Throws the ProgramEnd that unwinds a run to its runner, and formats a run-time error's report.
 */
#include "common/ends/program_end.hpp"

#include <cstdio>

void end_program(Outcome outcome) { throw ProgramEnd{0, {}, {}, outcome}; }

std::string run_time_error_report(int code, std::uintptr_t offset) {
    auto low = static_cast<std::uint32_t>(offset);
    char text[48];
    // Code 200 at offset 0x123456 gives "Runtime error 200 at 0012:3456.".
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code % 1000,
                  static_cast<unsigned>(low >> 16), static_cast<unsigned>(low & 0xFFFF));
    return text;
}

void run_time_error(int code, const void* where) {
    ProgramEnd end{code, {}, {}, {Outcome::Kind::run_time_error, code}};
    end.where = where;
    throw end;
}
