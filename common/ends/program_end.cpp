#include "common/ends/program_end.hpp"

#include <cstdint>
#include <cstdio>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#endif

namespace {

// Where the executable's image starts in memory, so that a code address
// becomes an offset that addr2line (or atos) takes. dladdr gives the base the
// loader chose on ELF and Mach-O alike; without it, the start of this
// function stands in, a fixed anchor within the program's code.
std::uintptr_t image_base(const void* where) {
#if __has_include(<dlfcn.h>)
    Dl_info info{};
    if (dladdr(where, &info) != 0 && info.dli_fbase != nullptr)
        return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
#endif
    return reinterpret_cast<std::uintptr_t>(&image_base);
}

}  // namespace

void end_program(int code) { throw ProgramEnd{code, {}}; }

std::string run_time_error_report(int code, const void* where) {
    // The offset into the executable, as segment:offset-style halves. `where`
    // is a return address: one byte back stands inside the failing call, so
    // addr2line names the statement itself.
    auto offset = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(where) - 1 - image_base(where));
    char text[48];
    std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", code % 1000,
                  static_cast<unsigned>(offset >> 16), static_cast<unsigned>(offset & 0xFFFF));
    return text;
}

void run_time_error(int code, const void* where) {
    throw ProgramEnd{code, run_time_error_report(code, where)};
}
