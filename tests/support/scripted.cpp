// run_scripted: a body on the recording display, through the programs' runner.
#include "tests/support/scripted.hpp"

#include <utility>

#include "common/program/runner.hpp"

int run_scripted(const std::function<void()>& body, std::string keys) {
    recording().start(std::move(keys));
    return run_on(recording(), body).code;
}
