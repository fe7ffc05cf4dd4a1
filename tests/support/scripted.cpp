#include "scripted.hpp"

#include <utility>

#include "console.hpp"
#include "program.hpp"
#include "whole.hpp"

int run_scripted(void (*body)(), std::string keys) {
    console::open_scripted(std::move(keys));
    establish_evaluation_settings();
    ProgramEnd end;
    try {
        body();
    } catch (const ProgramEnd& e) {
        end = e;
    }
    console::close(end.report);
    return end.code;
}
