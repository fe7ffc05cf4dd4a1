/*
 * Opens the console on the caller's display, runs the body there and turns a thrown ProgramEnd
 * into a returned value.
 */
#include "common/program/runner.hpp"

#include "common/console/console.hpp"
#include "common/numbers/whole.hpp"
#include "common/platform/process.hpp"

namespace {

ProgramEnd run(const std::function<void()>& body) {
    establish_evaluation_settings();
    ProgramEnd end;
    try {
        body();
    } catch (const ProgramEnd& e) {
        end = e;
    }
    // Made before the close, which takes the report; an end without a place keeps the one it has.
    if (end.where != nullptr) end.report = run_time_error_report(end.code, process::code_offset(end.where));
    console::close(end.report);
    return end;
}

}  // namespace

ProgramEnd run_on(Display& display, const std::function<void()>& body, int column, int row) {
    console::open(display, column, row);
    return run(body);
}

ProgramEnd run_on(Display& display, MarkSink& marks, const std::function<void()>& body, int column, int row) {
    console::open(display, marks, column, row);
    ProgramEnd end = run(body);
    // Told after run(), so the sink gets the end with its report filled in.
    marks.ended(end);
    return end;
}
