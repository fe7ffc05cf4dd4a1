// Placeholder until the terminal backend lands.
#include "terminal.hpp"

#include <stdexcept>

namespace terminal {
std::string open(int& column, int& row) { column = 1; row = 1; return "terminal: not built yet"; }
void put(int, int, unsigned char) {}
void clear_line_from(int, int) {}
void clear_all() {}
void scroll_up() {}
void bell() {}
void cursor_to(int, int) {}
void flush() {}
bool break_pending() { return false; }
int read_key() { throw std::logic_error("terminal: not built yet"); }
void close(const std::string&) {}
}  // namespace terminal
