// The facts of the process that every way of running a program needs, print
// mode included: the locale, the program's name, where its code lies,
// standard output and standard error. Each platform implements them beside its terminal
// (posix/process.cpp, web/process.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace process {

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) has UTF-8 as its
// character set; where it does not, glyphs go out as one-byte stand-ins.
bool locale_is_utf8();

// The program's name, for the one-line messages on standard error.
std::string program_name();

// The offset into the executable of the call that returns to
// `return_address`, as addr2line (or atos) takes it: one byte back from the
// return address stands inside the call, so the offset names the statement
// that made it.
std::uintptr_t code_offset(const void* return_address);

// A seed for a sheet made without one: from the system's entropy where
// there is some, else from the clock.
std::uint64_t random_seed();

// Whether standard output is this terminal (the same session's), so that
// text written there appears at the terminal's cursor.
bool output_is_terminal();

// Writes all the text to standard output (standard error). Gives 0 when it
// went out whole, else the errno of the write that failed, EPIPE when the
// reader of a pipe has gone: that never ends the program here (no SIGPIPE),
// the caller decides.
[[nodiscard]] int write_output(std::string_view text);
[[nodiscard]] int write_error(std::string_view text);

// Closes standard output once everything is written to it, since some files
// report a lost write only then: 0, or the errno of the close. Does nothing
// and gives 0 when nothing was written.
[[nodiscard]] int close_output();

// Ends the program at once, and quietly, as a reader that closed its pipe
// early ends the shell's own tools: by SIGPIPE (status 141 in the shell).
[[noreturn]] void end_by_broken_pipe();

}  // namespace process
