// The console: an 80x25 screen model that is the truth about the screen, and
// the keyboard. In a real session each change of the model is streamed to the
// terminal module as it happens; in a scripted session the keys come from a
// string and the model stays for inspection.
#include "common/console.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "common/cp437.hpp"
#include "common/program.hpp"
#include "common/terminal.hpp"

namespace {

unsigned char screen[screen_rows][screen_columns];  // [row - 1][column - 1]
int column = 1, row = 1;                            // the cursor
std::vector<std::string> scrolled;                  // rows gone off the top, oldest first
bool real = false;                                  // a terminal session, else scripted
std::string keys;                                   // a scripted session's keys
std::size_t next_key = 0;
bool scan_code_next = false;  // the last key was 0: the next is its scan code
std::string previous_line;    // the line read last, for Ctrl-D and Ctrl-F
int bell_count = 0;
std::string captured;  // standard output of a scripted session

constexpr std::size_t line_limit = 126;

std::string text_of(const unsigned char* cells) {
    std::string text;
    for (int i = 0; i < screen_columns; ++i) append_utf8(text, cp437_to_unicode(cells[i]));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

void reset(int at_column, int at_row) {
    std::memset(screen, ' ', sizeof screen);
    column = at_column, row = at_row;
    scrolled.clear();
    next_key = 0;
    scan_code_next = false;
    previous_line.clear();
    bell_count = 0;
    captured.clear();
}

void line_feed() {
    if (row < screen_rows) {
        ++row;
        return;
    }
    scrolled.push_back(text_of(screen[0]));
    std::memmove(screen[0], screen[1], sizeof screen - sizeof screen[0]);
    std::memset(screen[screen_rows - 1], ' ', screen_columns);
    if (real) terminal::scroll_up();
}

void draw(unsigned char code) {
    screen[row - 1][column - 1] = code;
    if (real) terminal::put(column, row, code);
    if (++column > screen_columns) {
        column = 1;
        line_feed();
    }
}

void put_code(unsigned char code) {
    switch (code) {
    case 7:
        ++bell_count;
        if (real) terminal::bell();
        break;
    case 8:
        if (column > 1) --column;
        break;
    case 10: line_feed(); break;
    case 13: column = 1; break;
    default: draw(code);
    }
}

// The terminal places its cursor lazily; tell it where ours ended up.
void cursor_moved() {
    if (real) terminal::cursor_to(column, row);
}

[[noreturn]] void do_break() {
    next_key = keys.size();  // a terminal's break_pending has discarded its keys
    // Past the break check, so a break still pending cannot start this again.
    for (unsigned char code : {'^', 'C', '\r', '\n'}) put_code(code);
    cursor_moved();
    throw ProgramEnd{255, {}};
}

// Before every output: a Ctrl-Break typed meanwhile ends the program here.
void check_break() {
    if (real && terminal::break_pending()) do_break();
}

void rub_out(std::string& line) {
    line.pop_back();
    write_char(8);
    write_char(' ');
    write_char(8);
}

void take(std::string& line, unsigned char code) {
    line += static_cast<char>(code);
    write_char(code);
}

}  // namespace

void clear_screen() {
    check_break();
    // The terminal moves the rows into its scrollback; so does the history.
    int last = screen_rows;
    while (last > 0 && text_of(screen[last - 1]).empty()) --last;
    for (int r = 0; r < last; ++r) scrolled.push_back(text_of(screen[r]));
    std::memset(screen, ' ', sizeof screen);
    column = row = 1;
    if (real) terminal::clear_all();
    cursor_moved();
}

void go_to(int to_column, int to_row) {
    if (to_column < 1 || to_column > screen_columns || to_row < 1 || to_row > screen_rows) return;
    column = to_column, row = to_row;
    cursor_moved();
}

void clear_to_line_end() {
    check_break();
    std::memset(&screen[row - 1][column - 1], ' ', screen_columns - column + 1);
    if (real) terminal::clear_line_from(column, row);
}

int cursor_column() { return column; }
int cursor_row() { return row; }

int read_key() {
    bool scan_code = scan_code_next;
    if (real && !scan_code && terminal::break_pending()) do_break();
    int code;
    if (real) {
        code = terminal::read_key();
    } else {
        if (next_key == keys.size()) throw ProgramEnd{-1, "keys ran out"};
        code = static_cast<unsigned char>(keys[next_key++]);
    }
    scan_code_next = !scan_code && code == 0;
    if (!scan_code && code == 3) do_break();  // a scan code of 3 is a key (Ctrl-2)
    return code;
}

void write_text(std::string_view text) {
    check_break();
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = next_utf8(text, at);
        if (c < 0x80) {
            put_code(static_cast<unsigned char>(c));
        } else {
            // A glyph is drawn even where its code doubles as a control (◙ is 10).
            int code = unicode_to_cp437(c);
            draw(code < 0 ? '?' : static_cast<unsigned char>(code));
        }
    }
    cursor_moved();
}

void write_char(unsigned char code) {
    check_break();
    put_code(code);
    cursor_moved();
}

void end_line() {
    check_break();
    put_code(13);
    put_code(10);
    cursor_moved();
}

std::string read_line() {
    std::string line;
    for (;;) {
        int key = read_key();
        switch (key) {
        case 0: read_key(); break;  // an extended key: its scan code is no character
        case 13:
            end_line();
            previous_line = line;
            return line + "\r\n";
        case 8:
        case 19:
            if (!line.empty()) rub_out(line);
            break;
        case 27:
        case 1:
            while (!line.empty()) rub_out(line);
            break;
        // The previous line's characters from the current position on. It
        // holds at most 126, so these never overrun the limit.
        case 4:
            if (line.size() < previous_line.size()) take(line, previous_line[line.size()]);
            break;
        case 6:
            while (line.size() < previous_line.size()) take(line, previous_line[line.size()]);
            break;
        default:
            if (key >= 32 && line.size() < line_limit) take(line, static_cast<unsigned char>(key));
        }
    }
}

namespace console {

std::string open_terminal() {
    int at_column = 1, at_row = 1;
    std::string problem = terminal::open(at_column, at_row);
    reset(std::clamp(at_column, 1, screen_columns), std::clamp(at_row, 1, screen_rows));
    keys.clear();
    real = problem.empty();
    return problem;
}

void open_scripted(std::string script) {
    reset(1, 1);
    keys = std::move(script);
    real = false;
}

void close(const std::string& report) {
    if (real) {
        real = false;
        terminal::close(report);
        return;
    }
    if (report.empty()) return;
    write_text(report);
    end_line();
    captured += report + "\n";
}

std::string row_text(int of_row) {
    if (of_row < 1 || of_row > screen_rows) return {};
    return text_of(screen[of_row - 1]);
}

std::vector<std::string> history() { return scrolled; }

std::vector<std::string> transcript() {
    std::vector<std::string> rows = scrolled;
    for (int r = 1; r <= screen_rows; ++r) rows.push_back(row_text(r));
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string captured_output() { return captured; }
int bells() { return bell_count; }

unsigned char cell(int of_column, int of_row) {
    if (of_column < 1 || of_column > screen_columns || of_row < 1 || of_row > screen_rows) return ' ';
    return screen[of_row - 1][of_column - 1];
}

}  // namespace console
