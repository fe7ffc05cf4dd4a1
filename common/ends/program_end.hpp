// How a program ends. Every end travels up to main as a ProgramEnd, so that
// the runner alone closes the display and gives the exit code. This header is
// the bottom of the build: everything may include it, it includes nothing of
// ours but the outcome beside it, and nothing here asks the operating system.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "common/ends/outcome.hpp"

struct ProgramEnd {
    ProgramEnd(int code = 0, std::string report = {}, std::string error = {}, Outcome outcome = {})
        : code(code), report(std::move(report)), error(std::move(error)), outcome(outcome) {}

    int code;
    // The run-time error report for standard output, without its line end;
    // empty for every other end. A run-time error raised by run_time_error
    // leaves it empty and carries `where`: the runner, which asks the
    // platform where the executable lies, writes it from that.
    std::string report;
    // One line for standard error, written once the display is closed (a
    // display that cannot go on, e.g. answers that ran out); usually empty.
    std::string error;
    // What the run found or why it stopped (common/ends/outcome.hpp).
    Outcome outcome;
    // A run-time error's place: the return address of the call that failed,
    // as it is in memory; null for every other end.
    const void* where = nullptr;
};

// Ends the program normally, with exit code 0, at once; `outcome` says how.
[[noreturn]] void end_program(Outcome outcome);

// Ends the program with a run-time error. `where` names the machine code of
// the failing statement: the caller's return address, which the report
// shows as an offset into the executable (look it up with addr2line).
[[noreturn]] void run_time_error(int code, const void* where);

// The report text for a code and an offset into the executable,
// "Runtime error NNN at XXXX:XXXX.": the offset's low 32 bits, in halves.
std::string run_time_error_report(int code, std::uintptr_t offset);
