// Running a program body to its end on the display it is given. The body
// runs under the evaluation settings; every end it meets (a ProgramEnd) comes
// back here.
#pragma once

#include <functional>
#include <string>

#include "common/console/display.hpp"
#include "common/console/marks.hpp"
#include "common/ends/program_end.hpp"

// Runs the body on `display`, the cursor starting at (column, row), closes
// the display with the run-time error report if any (a run-time error's
// place turned into its text here), and gives the way the program ended
// (code 0 when the body returned). The caller writes its
// `error`, if any, to standard error.
ProgramEnd run_on(Display& display, const std::function<void()>& body, int column = 1, int row = 1);
// The same, what the program marks going to `marks`, which is told the end.
ProgramEnd run_on(Display& display, MarkSink& marks, const std::function<void()>& body, int column = 1,
                  int row = 1);
