// The golden screens of tests/screens/, which the Python tests read too.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

// CMake gives the test programs the folder's path.
#ifndef SCREENS_DIR
#error "SCREENS_DIR names the folder of the golden screens (tests/screens)"
#endif

// The rows of tests/screens/NAME.txt, one a line (UTF-8, no trailing blanks);
// in a mulwalk run "(pause)" stands on its own row where a pause waits.
inline std::vector<std::string> golden_screen(const std::string& name) {
    const std::string path = std::string(SCREENS_DIR) + "/" + name + ".txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the golden screen " + path);
    std::vector<std::string> rows;
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}
