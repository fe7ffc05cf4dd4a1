// Running a program body to its end on a display: the top of the build, what
// each main calls. The body runs under the evaluation settings; every end it
// meets (a ProgramEnd) comes back here.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "common/display.hpp"
#include "common/program_end.hpp"

// Runs the body on `display`, the cursor starting at (column, row), closes
// the display with the run-time error report if any, and gives the way the
// program ended (code 0 when the body returned). The caller writes its
// `error`, if any, to standard error.
ProgramEnd run_on(Display& display, const std::function<void()>& body, int column = 1, int row = 1);

// Runs the body on the real terminal, glyphs as the locale allows, and gives the exit status for main: the
// program's own exit code, or 1 (with one line on standard error) when no
// usable terminal is there.
int run_program(void (*body)());

// Runs the body on a plain display (common/plain_display.hpp), glyphs as the
// locale allows, with the keys
// given in `answers`, writing the text to `out`; when line input runs out of
// answers the program ends with `out_of_answers`. The error line, if any,
// goes to standard error. Gives the exit code.
int run_plain(void (*body)(), std::string answers, ProgramEnd out_of_answers, std::FILE* out);
