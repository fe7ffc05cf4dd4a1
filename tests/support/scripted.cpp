#include "tests/support/scripted.hpp"

#include <utility>

#include "common/console.hpp"
#include "common/program.hpp"

int run_scripted(void (*body)(), std::string keys) {
    console::open_scripted(std::move(keys));
    ProgramEnd end = run_to_end(body);
    console::close(end.report);
    return end.code;
}
