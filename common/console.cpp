// Placeholder until the screen model lands.
#include "console.hpp"

#include <stdexcept>

static int col = 1, row = 1;
void clear_screen() {}
void go_to(int, int) {}
void clear_to_line_end() {}
int cursor_column() { return col; }
int cursor_row() { return row; }
int read_key() { throw std::logic_error("console: not built yet"); }
void write_text(std::string_view) {}
void write_char(unsigned char) {}
void end_line() {}
std::string read_line() { throw std::logic_error("console: not built yet"); }
namespace console {
std::string open_terminal() { return "console: not built yet"; }
void open_scripted(std::string) {}
void close(const std::string&) {}
std::string row_text(int) { return {}; }
std::vector<std::string> history() { return {}; }
std::vector<std::string> transcript() { return {}; }
std::string captured_output() { return {}; }
int bells() { return 0; }
unsigned char cell(int, int) { return ' '; }
}  // namespace console
