#include "common/program/runner.hpp"

#include "common/console/console.hpp"
#include "common/numbers/whole.hpp"
#include "common/platform/process.hpp"

ProgramEnd run_on(Display& display, const std::function<void()>& body, int column, int row) {
    establish_evaluation_settings();
    console::open(display, column, row);
    ProgramEnd end;
    try {
        body();
    } catch (const ProgramEnd& e) {
        end = e;
    }
    if (end.where != nullptr) end.report = run_time_error_report(end.code, process::code_offset(end.where));
    console::close(end.report);
    return end;
}
