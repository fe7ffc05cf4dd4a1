// Running a program body in-process against scripted keys, for tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/console/keys.hpp"
#include "tests/support/recording.hpp"

// Opens a scripted session on recording() with `keys` (see
// RecordingDisplay::start), runs the body and closes the session; returns the
// exit code the program would have ended with (-1 when the keys ran out). The
// screen stays for inspection through the console:: queries. Any callable:
// a test keeps its data in locals.
int run_scripted(const std::function<void()>& body, std::string keys);

// Scripted keys from their codes: keys({'a', key::up}) is A, then the Up
// arrow (0 and its scan code, as RecordingDisplay::start takes it).
inline std::string keys(const std::vector<int>& codes) {
    std::string text;
    for (int code : codes) {
        if (code >= key::named) text += static_cast<char>(key::extended), code = key::scan_code(code);
        text += static_cast<char>(code);
    }
    return text;
}
