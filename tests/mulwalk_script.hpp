// Keys and screen readings shared by the walkthrough's tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/keys.hpp"

namespace mulwalk_script {

using Rows = std::vector<std::string>;

// Ctrl-Break: the console writes "^C" and a line end at the cursor and ends
// the program with code 255, which shows where the cursor stood.
inline constexpr char ctrl_break = key::ctrl_break;

// The typed lines, each ended by Enter.
inline std::string typed(std::initializer_list<std::string_view> lines) {
    std::string keys;
    for (std::string_view line : lines) {
        keys += line;
        keys += '\r';
    }
    return keys;
}

// Keys to end `count` pauses.
inline std::string pause_keys(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// The answers, then more pause keys than any run needs.
inline std::string answers(std::initializer_list<std::string_view> lines) {
    return typed(lines) + pause_keys(1000);
}

// The pause row as shown on the screen, with Ctrl-Break pressed while it waits.
inline std::string pause_row_broken() { return "                         Press any key to continue ... ^C"; }

inline void trim_trailing_empty(Rows& rows) {
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
}

// Characters (not bytes) of a UTF-8 row.
inline std::size_t cells(const std::string& row) {
    return static_cast<std::size_t>(std::count_if(
        row.begin(), row.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Rows `from` to the end of `rows` joined into one line, as written before the
// console wrapped it after column 80.
inline std::string unwrapped(const Rows& rows, std::size_t from) {
    std::string line;
    for (std::size_t i = from; i < rows.size(); ++i) {
        line += rows[i];
        if (i + 1 < rows.size()) line.append(80 - cells(rows[i]), ' ');
    }
    return line;
}

// Whether `run` occurs as consecutive rows of `rows`.
inline bool contains_run(const Rows& rows, const Rows& run) {
    return std::search(rows.begin(), rows.end(), run.begin(), run.end()) != rows.end();
}

inline long count_rows(const Rows& rows, std::string_view row) {
    return std::count(rows.begin(), rows.end(), row);
}

}  // namespace mulwalk_script
