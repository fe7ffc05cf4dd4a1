// How a program ends. Every end travels up to main as a ProgramEnd, so that
// main alone restores the terminal and returns the exit code.
#pragma once

#include <string>

struct ProgramEnd {
    int code = 0;
    // The run-time error report for standard output, without its line end;
    // empty for every other end.
    std::string report;
};

// Ends the program normally (exit code 0, or a stop's code) at once.
[[noreturn]] void end_program(int code);

// Ends the program with a run-time error report. The location names the
// machine code of the failing statement: the caller's return address, as an
// offset into the executable (look it up with addr2line).
[[noreturn]] void run_time_error(int code, const void* where);

// The report text for a code and location, "Runtime error NNN at XXXX:XXXX.".
std::string run_time_error_report(int code, const void* where);

// Runs a program body under the evaluation settings, on whatever console
// session is open, and gives the way it ended (code 0 when it returned).
ProgramEnd run_to_end(void (*body)());

// Runs one program body on the real terminal and gives the exit status for
// main: the program's own exit code, or 1 when no usable terminal is there.
int run_program(void (*body)());
