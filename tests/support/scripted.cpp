#include "scripted.hpp"

#include <utility>

#include "console.hpp"
#include "program.hpp"

int run_scripted(void (*body)(), std::string keys) {
    console::open_scripted(std::move(keys));
    ProgramEnd end = run_to_end(body);
    console::close(end.report);
    return end.code;
}
