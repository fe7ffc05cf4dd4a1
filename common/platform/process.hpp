// The facts of the process that every way of running a program needs, print
// mode included: the locale, the program's name and standard output. Each
// platform implements them beside its terminal (posix/process.cpp,
// web/process.cpp).
#pragma once

#include <string>
#include <string_view>

namespace process {

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) has UTF-8 as its
// character set; where it does not, glyphs go out as one-byte stand-ins.
bool locale_is_utf8();

// The program's name, for the one-line messages on standard error.
std::string program_name();

// Whether standard output is this terminal (the same session's), so that
// text written there appears at the terminal's cursor.
bool output_is_terminal();

// Writes the text to standard output.
void write_output(std::string_view text);

}  // namespace process
