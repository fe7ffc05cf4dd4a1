// The real terminal under the console. The screen model is the truth; each of
// its changes arrives here as it happens and is drawn inline, under the shell
// prompt like the output of any command, so that rows scrolling off the top go
// into the terminal's own scrollback. Screen row y stands on terminal row
// y + off, and every drawing positions the cursor explicitly: a terminal keeps
// a pending wrap after its last column, the model does not. A window under
// 80x24 gets a one-line notice instead until it is large enough again; a stop
// from outside leaves the terminal as found, and the continue draws the
// screen anew below what the shell wrote meanwhile.
//
// Sent:
//   ESC [ row ; column H   cursor to a cell
//   ESC [ K                blank to the end of the row
//   ESC [ H  ESC [ J       clear: home, blank to the end of the screen
//   ESC [ J                blank from the cursor down (never from the top left
//                          cell but for a clear: tmux takes that for a clear)
//   ESC [ n L              insert n rows at the top (a jump above a short window)
//   ESC [ 999 B            to the bottom row (no answer to the cursor query)
//   ESC [ 6 n              where is the cursor?
//   ESC [ ? 25 l / h       hide the cursor while a batch positions it more than
//                          once / show it
//   CR, CR LF              column 1 of this row, of the next (instead of ESC [ H
//                          as text flows, not after the last column)
//   LF, BEL                down a row (scrolling at the bottom), bell
//   UTF-8 text             the glyphs; one ASCII stand-in each outside UTF-8 locales
// Decoded:
//   ESC [ A B C D H F      arrows, Home, End (with or without modifiers)
//   ESC O A B C D H F P Q R S   the same and F1..F4 in application mode
//   ESC [ P Q S, ESC [ R   F1, F2, F4, F3 (with parameters: a cursor report)
//   ESC [ n ~              Home End Ins Del PgUp PgDn F1..F12 by number
//   ESC [ [ A..E           the Linux console's F1..F5
//   ESC [ row ; column R   the answer to the cursor query, not a key
//   ESC alone              the Esc key (after 40 ms without a follow-up)
//   ESC and a key          Alt with that key: one key without a character
//                          (ESC ESC, and ESC before a control key but CR, Tab,
//                          BS and DEL: two keys)
//   CR, CR LF, LF          Enter;  DEL, BS  Backspace;  UTF-8  the glyph's code
#include "common/displays/terminal/terminal_display.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/ends/program_end.hpp"
#include "common/platform/process.hpp"
#include "common/platform/tty.hpp"

// Everything the terminal display knows.
struct TerminalDisplay::State {
    bool open = false;
    bool broken = false;          // a write failed: the terminal has gone
    int width = 80, height = 24;  // the terminal's size
    int off = 0;                  // screen row y is terminal row y + off
    // The terminal rows in use are 1..lowest: those holding what was there at
    // the start (down to the cursor's row, shell_rows) and those drawn on.
    int lowest = 0, shell_rows = 0;
    int start_column = 1, start_row = 1;  // the screen position open() found
    int model_column = 1, model_row = 1;  // the model's cursor
    int at_column = 0, at_row = 0;        // the terminal's cursor; 0 when not known
    std::string out;                      // gathered output, written by write_out()
    int out_moves = 0;                    // how many times it puts the cursor elsewhere
    // When write_out() last wrote or a key was taken: output gathered for
    // longer than a moment goes out even without a key read.
    std::chrono::steady_clock::time_point written;
    std::string in;            // bytes read and not yet decoded
    std::deque<int> keys;      // decoded keys
    bool report_seen = false;  // a cursor position report arrived
    int report_row = 0, report_column = 0;
    bool resized = false;      // a resize to take in before the next drawing
    bool interrupted = false;  // an interrupt signal: a Ctrl-Break
    bool stop_asked = false;   // a stop from outside: suspend at the next chance
    bool stop_typed = false;   // Ctrl-Z: suspend the whole job at the next chance
    bool resumed = false;      // continued after a stop that was not ours
    // Every row the model has shown has a number: screen row y is row
    // scrolls + y, where scrolls counts the rows gone off its top (a clear
    // sends the rows in use off too).
    long scrolls = 0;
    // The window is under 80x24: a notice stands in place of the screen and
    // nothing else is drawn. The rows from number first_unshown on are not in
    // the terminal's scrollback: those that leave the model meanwhile wait in
    // `unshown` for the redraw once the window is large enough again.
    bool too_small = false;
    long first_unshown = 0;
    struct Kept {
        long number;
        std::array<unsigned char, screen_columns> cells;
    };
    std::vector<Kept> unshown;
    std::string name;                                  // the program's, for the notice
    unsigned char cells[screen_rows][screen_columns];  // the model as handed over
};

namespace {

using State = TerminalDisplay::State;

// Writes what is gathered; `show`: it ends with the cursor shown whatever it
// holds. A batch that draws in several places hides the cursor meanwhile
// against flicker. Text flowing from one place (an echoed key, the rows after
// a pause) needs no such pair, which would be most of the bytes sent while
// typing.
void write_out(State& t, bool show = false) {
    if (t.out.empty()) return;
    std::string batch = t.out_moves > 1 ? "\x1b[?25l" + t.out + "\x1b[?25h"
                        : show          ? t.out + "\x1b[?25h"
                                        : t.out;
    t.out.clear();
    t.out_moves = 0;
    t.written = std::chrono::steady_clock::now();
    if (!t.broken && !tty::write(batch)) t.broken = true;
}

// Output that puts the cursor elsewhere than after text drawn at it.
void send_move(State& t, const std::string& seq) {
    t.out += seq;
    ++t.out_moves;
}

// ---- Output -----------------------------------------------------------------

void move_to(State& t, int column, int row) {  // terminal coordinates
    if (column == t.at_column && row == t.at_row) return;
    // To the start of this row or the next, as text flows: CR or CR LF (LF
    // above the bottom row only moves down), far shorter than a position.
    // Not after the last column, where a terminal may or may not be wrapping.
    if (column == 1 && t.at_column >= 1 && t.at_row >= 1 &&
        (row == t.at_row || (row == t.at_row + 1 && row <= t.height))) {
        t.out += row == t.at_row ? "\r" : "\r\n";
        t.at_column = 1, t.at_row = row;
        return;
    }
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row, column);
    send_move(t, seq);
    t.at_column = column, t.at_row = row;
}

void glyph(State& t, unsigned char code) {
    append_cell_text(t.out, code);
    t.lowest = std::max(t.lowest, t.at_row);
    // Past column 80 the terminal may be wrapping or not: position anew.
    if (++t.at_column > screen_columns) t.at_column = 0;
}

bool blank(unsigned char code) { return code == ' ' || code == 0; }

// How many cells of a row to draw: up to its last that is not blank.
int used_columns(const unsigned char* cells) {
    int end = screen_columns;
    while (end > 0 && blank(cells[end - 1])) --end;
    return end;
}

// Draws one row of cells at terminal row r, down to its last non-blank.
void draw_cells(State& t, int r, const unsigned char* cells) {
    const int end = used_columns(cells);
    if (end == 0) return;
    move_to(t, 1, r);
    for (int column = 1; column <= end; ++column) glyph(t, cells[column - 1]);
}

// Draws a screen row that has just come into view (and so is blank) from the model.
void redraw(State& t, int row) {
    if (row >= 1 && row <= screen_rows) draw_cells(t, row + t.off, t.cells[row - 1]);
}

// The terminal's rows have moved down by n (up when negative).
void rows_moved(State& t, int n) {
    t.off += n;
    for (int* r : {&t.lowest, &t.shell_rows})
        if (*r > 0) *r = std::clamp(*r + n, 0, t.height);
}

bool blank_row(const State& t, int row) { return used_columns(t.cells[row - 1]) == 0; }

// The model's last row that is not blank; 0 when every row is.
int last_used_row(const State& t) {
    int last = screen_rows;
    while (last > 0 && blank_row(t, last)) --last;
    return last;
}

// Brings screen row `row` into the terminal's view. Downwards by line feeds on
// the terminal's bottom row, which send its top rows into the scrollback;
// upwards (a short terminal and a jump up) by inserting rows at its top.
void show_row(State& t, int row, bool skip_redraw = false) {
    int r = row + t.off;
    if (r > t.height) {
        int n = r - t.height;
        move_to(t, 1, t.height);
        send_move(t, std::string(static_cast<std::size_t>(n), '\n'));
        rows_moved(t, -n);
        if (!skip_redraw)
            for (int k = std::max(1, t.height - n + 1); k <= t.height; ++k) redraw(t, k - t.off);
    } else if (r < 1) {
        int n = 1 - r;
        move_to(t, 1, 1);
        send_move(t, "\x1b[" + std::to_string(std::min(n, t.height)) + "L");
        rows_moved(t, n);
        for (int k = 1; k <= std::min(n, t.height); ++k) redraw(t, k - t.off);
    }
}

void place_cursor(State& t) {
    show_row(t, t.model_row);
    move_to(t, t.model_column, t.model_row + t.off);
}

// ---- Input ------------------------------------------------------------------

// Reads what the terminal has sent, waiting up to timeout_ms (-1: for ever)
// for it; false when nothing came (an event may have cut the wait short).
bool read_input(State& t, int timeout_ms) {
    char buffer[256];
    std::size_t n = tty::read(buffer, sizeof buffer, timeout_ms);
    unsigned events = tty::take_events();
    if (events & tty::resize) t.resized = true;
    if (events & tty::interrupt) t.interrupted = true;
    if (events & tty::stop) t.stop_asked = true;
    if (events & tty::resume) t.resumed = true;
    t.in.append(buffer, n);
    return n > 0;
}

void extended(State& t, int scan) { t.keys.push_back(0), t.keys.push_back(scan); }

// CSI parameters final: cursor and editing keys, function keys, and the
// cursor position reports, which are not keys. Modifiers are ignored.
void csi(State& t, const std::string& params, char final) {
    int n[2] = {0, 0};
    int count = 0;
    for (char c : params) {
        if (c >= '0' && c <= '9' && count < 2) {
            n[count] = n[count] * 10 + (c - '0');
        } else if (c == ';') {
            ++count;
        }
    }
    switch (final) {
    case 'A': return extended(t, 72);
    case 'B': return extended(t, 80);
    case 'C': return extended(t, 77);
    case 'D': return extended(t, 75);
    case 'H': return extended(t, 71);
    case 'F': return extended(t, 79);
    case 'P': return extended(t, 59);
    case 'Q': return extended(t, 60);
    case 'S': return extended(t, 62);
    case 'R':
        if (count >= 1) {
            t.report_seen = true, t.report_row = n[0], t.report_column = n[1];
            return;
        }
        return extended(t, 61);
    case '~':
        if (n[0] == 1 || n[0] == 7) return extended(t, 71);
        if (n[0] == 4 || n[0] == 8) return extended(t, 79);
        if (n[0] >= 2 && n[0] <= 6) {
            static const int scan[] = {82, 83, 0, 73, 81};  // Ins Del - PgUp PgDn
            if (scan[n[0] - 2] != 0) extended(t, scan[n[0] - 2]);
            return;
        }
        if (n[0] >= 11 && n[0] <= 15) return extended(t, 59 + n[0] - 11);   // F1..F5
        if (n[0] >= 17 && n[0] <= 21) return extended(t, 64 + n[0] - 17);   // F6..F10
        if (n[0] == 23 || n[0] == 24) return extended(t, 133 + n[0] - 23);  // F11, F12
        return;
    default: return;
    }
}

std::size_t decode_one(State& t, std::size_t i, bool complete);

// The scan code of Alt with a key: letters by their row on the keyboard,
// digits and a few signs as the PC keyboard gives them; 0 for the rest.
int alt_scan_code(unsigned char key) {
    if (key >= 'A' && key <= 'Z') key = static_cast<unsigned char>(key - 'A' + 'a');
    static const char* const rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const int starts[] = {16, 30, 43};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; rows[r][k] != 0; ++k)
            if (rows[r][k] == static_cast<char>(key)) return starts[r] + k;
    if (key >= '1' && key <= '9') return 120 + key - '1';
    switch (key) {
    case '0': return 129;
    case '-': return 130;
    case '=': return 131;
    case '\r': return 28;
    case 127:
    case 8: return 14;
    case '\t': return 165;
    default: return 0;
    }
}

// Esc and a key in one go is how terminals send Alt with that key: one key
// without a character (0 and a scan code), so that it ends one pause, not
// two, and line input ignores it. An Alt-modified key that has a sequence of
// its own (Esc before an arrow's) is that key. Esc Esc, and Esc before a
// control key (Ctrl-C above all), stay two keys.
std::size_t alt_key(State& t, std::size_t i, bool complete) {
    auto next = static_cast<unsigned char>(t.in[i + 1]);
    bool with_alt = next >= 0x20 || next == '\r' || next == 127 || next == 8 || next == '\t';
    if (next == 0x1b) {  // Esc Esc, or Esc before a key's own sequence?
        if (i + 2 == t.in.size() && !complete) return 0;
        with_alt = i + 2 < t.in.size() && (t.in[i + 2] == '[' || t.in[i + 2] == 'O');
    }
    if (!with_alt) {
        t.keys.push_back(27);
        return 1;
    }
    std::size_t before = t.keys.size();
    std::size_t used = decode_one(t, i + 1, complete);
    if (used == 0) return 0;  // the key itself is still coming
    if (t.keys.size() > before && t.keys[before] != 0) {
        t.keys.resize(before);
        extended(t, alt_scan_code(next));
    }
    return used + 1;
}

// Decodes one key at in[i]; returns the bytes it takes, 0 when they are the
// start of a longer sequence still to come. `complete`: nothing more is
// coming, so a lone Esc is the Esc key and a cut-off sequence is dropped.
std::size_t decode_one(State& t, std::size_t i, bool complete) {
    const std::string& in = t.in;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    std::size_t left = in.size() - i;
    unsigned char b = byte(i);
    if (b == 0x1b) {
        if (left == 1) {
            if (!complete) return 0;
            t.keys.push_back(27);
            return 1;
        }
        if (in[i + 1] == '[') {
            if (left >= 3 && in[i + 2] == '[') {  // the Linux console's F1..F5
                if (left == 3) return complete ? left : 0;
                if (byte(i + 3) >= 'A' && byte(i + 3) <= 'E') extended(t, 59 + byte(i + 3) - 'A');
                return 4;
            }
            std::size_t j = i + 2;
            while (j < in.size() && byte(j) >= 0x20 && byte(j) <= 0x3f) ++j;
            if (j == in.size()) return complete ? left : 0;
            if (byte(j) < 0x40 || byte(j) > 0x7e) return j - i;  // broken: drop its start
            csi(t, in.substr(i + 2, j - i - 2), in[j]);
            return j - i + 1;
        }
        if (in[i + 1] == 'O') {
            if (left == 2) return complete ? left : 0;
            const std::string ss3 = "ABCDHFPQRS";
            static const int scan[] = {72, 80, 77, 75, 71, 79, 59, 60, 61, 62};
            std::size_t k = ss3.find(in[i + 2]);
            if (k != std::string::npos) extended(t, scan[k]);
            return 3;
        }
        return alt_key(t, i, complete);
    }
    if (b == '\r') {  // CR LF is one Enter: wait a moment for the LF
        if (left == 1 && !complete) return 0;
        t.keys.push_back(13);
        return left >= 2 && in[i + 1] == '\n' ? 2 : 1;
    }
    if (b == '\n') {
        t.keys.push_back(13);
        return 1;
    }
    if (b == 127 || b == 8) {
        t.keys.push_back(8);
        return 1;
    }
    if (b == 26 && tty::can_suspend()) {  // Ctrl-Z: not a key but a stop, as ISIG would make it
        t.stop_typed = true;
        return 1;
    }
    if (b < 0x80) {
        if (b != 0) t.keys.push_back(b);  // NUL (Ctrl-Space) is nothing here
        return 1;
    }
    // UTF-8: wait for the rest of a character whose start is here.
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (left < length && !complete) {
        bool fits = true;
        for (std::size_t k = i + 1; k < in.size(); ++k) fits = fits && (byte(k) & 0xC0) == 0x80;
        if (fits) return 0;
    }
    std::size_t at = i;
    char32_t c = next_utf8(in, at);
    int code = c == not_a_character ? -1 : unicode_to_cp437(c);
    // Glyphs in the control positions would act as control keys: not them.
    t.keys.push_back(code >= 32 ? code : '?');
    return at - i;
}

void decode(State& t, bool complete) {
    std::size_t i = 0;
    while (i < t.in.size()) {
        std::size_t used = decode_one(t, i, complete);
        if (used == 0) break;
        i += used;
    }
    t.in.erase(0, i);
}

// Asks the terminal where its cursor is; false when it does not say within
// wait_ms. Keys typed meanwhile are kept.
bool ask_cursor(State& t, int& row, int& column, int wait_ms = 1000) {
    t.report_seen = false;
    t.out += "\x1b[6n";
    write_out(t);
    if (t.broken) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (!t.report_seen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0 || tty::end_code() != 0) return false;
        if (read_input(t, static_cast<int>(left.count()))) decode(t, false);
    }
    row = t.report_row, column = t.report_column;
    return row >= 1 && column >= 1;
}

void read_size(State& t) {
    if (!tty::size(t.width, t.height)) t.width = 80, t.height = 24;
}

// The smallest window the screen is drawn in: 80 columns, and 24 rows (the
// top row of the 80x25 screen then goes into the scrollback once row 25 is used).
constexpr int min_rows = 24;

bool fits(const State& t) { return t.width >= screen_columns && t.height >= min_rows; }

// The rows from the model's top down to the last one in use (text or the cursor).
int rows_in_use(const State& t) { return std::max(t.model_row, last_used_row(t)); }

// Draws afresh from terminal row `top` down, as at the start under a shell
// prompt, the rows from number `from` on: first those that left the model
// while they could not be shown (so that they reach the scrollback), then
// the screen's rows down to the last in use, scrolling the terminal at its
// bottom as needed.
void draw_from(State& t, int top, long from) {
    std::vector<const State::Kept*> kept;
    for (const State::Kept& k : t.unshown)
        if (k.number >= from) kept.push_back(&k);
    int first = static_cast<int>(std::clamp<long>(from - t.scrolls, 1, screen_rows));
    int waiting = static_cast<int>(kept.size());
    int last = rows_in_use(t);
    t.off = top - first + waiting;
    // The shell's rows are above `top`, where the terminal may also keep
    // rows of the screen in view.
    t.lowest = t.shell_rows = std::clamp(t.shell_rows, 0, top - 1);
    for (int row = first - waiting; row <= last; ++row) {
        show_row(t, row, true);
        int k = row - first + waiting;  // the kept row's place, for the rows above the screen's
        const unsigned char* cells =
            row < first ? kept[static_cast<std::size_t>(k)]->cells.data() : t.cells[row - 1];
        draw_cells(t, row + t.off, cells);
    }
    t.unshown.clear();
    t.lowest = std::max(t.lowest, std::clamp(last + t.off, 0, t.height));
}

// Blanks terminal rows r and below. Never as one erase from the top left
// cell: some terminals (tmux) take that for a clear of the whole screen and
// first move its rows into their scrollback.
void erase_from_row(State& t, int r) {
    move_to(t, 1, r);
    send_move(t, "\x1b[K");
    if (r >= t.height) return;
    move_to(t, 1, r + 1);
    send_move(t, "\x1b[J");
}

// Writes the notice that stands for the screen at terminal row r, cut to the
// window's width, and leaves the cursor at its start.
void write_notice(State& t, int r) {
    erase_from_row(t, r);
    move_to(t, 1, r);
    std::string notice = t.name + ": the window is " + std::to_string(t.width) + "x" +
                         std::to_string(t.height) + ", it needs 80x24; enlarge it to go on";
    notice.resize(std::min(notice.size(), static_cast<std::size_t>(std::max(t.width - 1, 1))));
    t.out += notice + "\r";
    t.at_column = 1;
    write_out(t);
}

// The terminal's cursor row now, or 0 when it does not say.
int cursor_row_now(State& t) {
    int row = 0, column = 0;
    if (!ask_cursor(t, row, column)) return 0;
    t.at_row = row, t.at_column = column;
    return row;
}

// The window has become too small. The terminal has moved the screen's rows
// (its top ones into its scrollback) so that the cursor stays where it was
// in the text: the rows from the cursor's screen row up to the window's top
// are still in view. Those under the shell's give way to the notice; the
// model keeps them all.
void become_too_small(State& t) {
    int r = cursor_row_now(t);
    if (r > 0) rows_moved(t, r - (t.model_row + t.off));
    if (t.shell_rows >= t.height) {  // the shell's rows fill the window: make room
        move_to(t, 1, t.height);
        send_move(t, "\n");
        rows_moved(t, -1);
    }
    int notice_row = std::max({1, 1 + t.off, t.shell_rows + 1});
    t.first_unshown = t.scrolls + notice_row - t.off;  // the screen row the notice takes
    t.too_small = true;
    write_notice(t, notice_row);
}

// Finds the notice, the terminal's cursor, again after a resize, and the
// shell's rows above it, which the terminal has moved with it; 0 when the
// terminal does not say.
int follow_notice(State& t) {
    int was = t.at_row;
    int r = cursor_row_now(t);
    if (r > 0 && was > 0) rows_moved(t, r - was);
    return r;
}

// Back to a window large enough: the notice gives way to the rows it stood for.
void become_large_enough(State& t) {
    int r = follow_notice(t);
    t.too_small = false;
    t.at_column = t.at_row = 0;
    if (r == 0) r = 1;
    erase_from_row(t, r);
    draw_from(t, r, t.first_unshown);
}

// Where the terminal's cursor is now, or (1, its bottom row) when it does not say.
void find_cursor(State& t, int& row, int& column) {
    if (!ask_cursor(t, row, column)) {
        send_move(t, "\r\x1b[999B");
        row = t.height, column = 1;
    }
    t.at_row = row, t.at_column = column;
}

// After a resize the terminal may have moved its rows (into or out of its
// scrollback): find the cursor again, which stands at the model's cursor.
// Below 80x24 a notice takes the screen's place; back at that size or more,
// the screen is drawn anew from the model.
void resynchronise(State& t) {
    read_size(t);
    if (!fits(t)) {
        if (!t.too_small) {
            become_too_small(t);
        } else {
            int r = follow_notice(t);
            write_notice(t, r > 0 ? r : 1);
        }
        return;
    }
    if (t.too_small) {
        become_large_enough(t);
    } else {
        int row = 0, column = 0;
        if (ask_cursor(t, row, column)) {
            rows_moved(t, row - (t.model_row + t.off));
            t.at_row = row, t.at_column = column;
        } else {
            t.at_row = t.at_column = 0;
        }
    }
    place_cursor(t);
    write_out(t);
}

void fresh_line(State& t);

// After a stop: the size and the cursor anew, and the screen drawn afresh
// from the model below whatever the shell wrote meanwhile.
void take_again(State& t) {
    t.resumed = false;
    t.resized = false;
    read_size(t);
    long from = t.too_small ? t.first_unshown : t.scrolls + 1;
    int row = 0, column = 0;
    find_cursor(t, row, column);
    if (column > 1) {
        send_move(t, "\r\n");
        row = std::min(row + 1, t.height);
        t.at_row = row, t.at_column = 1;
    }
    t.shell_rows = row - 1;  // all the shell's now
    if (!fits(t)) {
        t.first_unshown = from;
        t.too_small = true;
        write_notice(t, row);
        return;
    }
    t.too_small = false;
    draw_from(t, row, from);
    place_cursor(t);
    write_out(t);
}

// A stop from outside: the terminal left as at the end of the program, then
// stopped until continued, then taken again.
void suspend(State& t) {
    const bool typed = t.stop_typed;
    t.stop_asked = t.stop_typed = false;
    if (!t.too_small) fresh_line(t);
    write_out(t, true);
    tty::suspend(typed);
    // Continuing raised the events of a continue and a resize: the taking
    // again answers both.
    unsigned events = tty::take_events();
    if (events & tty::interrupt) t.interrupted = true;
    if (events & tty::stop) t.stop_asked = true;
    take_again(t);
}

// A stop asked for, or a continue after a stop that could not be caught.
void take_stops(State& t) {
    while (t.stop_asked || t.stop_typed) suspend(t);
    if (t.resumed) take_again(t);
}

void check_end() {
    if (int code = tty::end_code()) throw ProgramEnd{code, ""};
}

void discard_keys(State& t) {
    t.interrupted = false;
    t.keys.clear();
    t.in.clear();
}

void flush(State& t) {
    if (!t.too_small) place_cursor(t);
    write_out(t);
    // Until none is left: another stop, continue or resize may come while
    // the terminal answers.
    for (take_stops(t); t.resized; take_stops(t)) {
        t.resized = false;
        resynchronise(t);
    }
}

// Leaves the terminal's cursor at the start of a row under everything from the
// cursor down, so that what follows (the shell prompt) comes after the last line.
void fresh_line(State& t) {
    int last = 0;
    for (int row = t.model_row; row <= screen_rows; ++row)
        if (!blank_row(t, row)) last = row;
    if (t.model_column == 1 && last == 0) return place_cursor(t);
    int row = std::max(last, t.model_row);
    show_row(t, row);
    int r = row + t.off;
    if (r < t.height) {
        move_to(t, 1, r + 1);
    } else {
        move_to(t, 1, r);
        send_move(t, "\n");
    }
}

// The report has been written at the cursor with its line end. Rows further
// down that still hold text must come before the shell's prompt too.
void pass_rows_below(State& t, std::size_t report_length) {
    int end = t.model_row + (t.model_column - 1 + static_cast<int>(report_length) - 1) / t.width;
    if (end + t.off >= t.height) return;  // its line end scrolled: nothing is below
    int last = 0;
    for (int row = end + 1; row <= screen_rows; ++row)
        if (!blank_row(t, row)) last = row;
    if (last == 0) return;
    t.at_column = t.at_row = 0;
    if (last + t.off < t.height) {
        move_to(t, 1, last + t.off + 1);
    } else {
        move_to(t, 1, t.height);
        send_move(t, "\n");
    }
}

// Keeps screen row `row` for the redraw: it leaves the model unshown.
void keep_unshown(State& t, int row) {
    State::Kept kept{t.scrolls + row, {}};
    std::memcpy(kept.cells.data(), t.cells[row - 1], screen_columns);
    t.unshown.push_back(kept);
}

}  // namespace

TerminalDisplay::TerminalDisplay() : s_(std::make_unique<State>()) {
    std::memset(s_->cells, ' ', sizeof s_->cells);
}

TerminalDisplay::~TerminalDisplay() {
    if (s_->open) close("");
}

int TerminalDisplay::start_column() const { return s_->start_column; }
int TerminalDisplay::start_row() const { return s_->start_row; }

std::string TerminalDisplay::open(std::string_view answers) {
    State& t = *s_;
    std::string name = process::program_name();
    // Should the program crash or its output be given up: the cursor shown, on a fresh line.
    if (!tty::open("\x1b[?25h\r\n")) return name + ": needs an interactive terminal";
    const std::string cannot_place = name +
                                     ": this terminal cannot place the cursor; give the answers as "
                                     "arguments: " +
                                     name + " " + std::string(answers);
    if (tty::type() == "dumb") {  // an Emacs buffer, an IDE's console: not a byte sent
        tty::close();
        return cannot_place;
    }
    read_size(t);
    if (t.width < screen_columns) {
        tty::close();
        return name + ": needs a terminal at least 80 columns wide, this one has " + std::to_string(t.width);
    }
    if (t.height < min_rows) {
        tty::close();
        return name + ": needs a terminal at least " + std::to_string(min_rows) +
               " rows high, this one has " + std::to_string(t.height);
    }
    t = State{};
    t.open = true;
    t.name = name;
    std::memset(t.cells, ' ', sizeof t.cells);
    read_size(t);

    // A terminal that does not say where its cursor is cannot place it
    // either: nothing but the question has gone out.
    int r = 0, c = 0;
    if (!ask_cursor(t, r, c, 500)) {
        t.open = false;
        tty::close();
        return cannot_place;
    }
    if (c > screen_columns) {
        send_move(t, "\r\n");
        c = 1;
        r = std::min(r + 1, t.height);
    }
    t.start_column = c;
    t.start_row = std::min(r, screen_rows);
    t.off = r - t.start_row;
    t.at_column = c, t.at_row = r;
    // A cursor in column 1 stands on a fresh row: the shell's text ends above it.
    t.lowest = t.shell_rows = c > 1 ? r : r - 1;
    t.model_column = t.start_column, t.model_row = t.start_row;
    write_out(t);
    return "";
}

void TerminalDisplay::row_changed(int row, int from, int to, const unsigned char* cells, bool erased) {
    State& t = *s_;
    std::memcpy(t.cells[row - 1], cells, screen_columns);
    if (t.too_small) return;
    show_row(t, row);
    move_to(t, from, row + t.off);
    if (erased) {
        t.out += "\x1b[K";
        // The rows in use may now end higher up.
        t.lowest = std::max(t.shell_rows, std::clamp(last_used_row(t) + t.off, 0, t.height));
        return;
    }
    for (int column = from; column <= to; ++column) {
        if (column > from) {
            show_row(t, row);
            move_to(t, column, row + t.off);
        }
        glyph(t, cells[column - 1]);
    }
}

void TerminalDisplay::cleared() {
    State& t = *s_;
    // The rows in use go off the top, into the scrollback.
    const int last = last_used_row(t);
    if (t.too_small)
        for (int row = 1; row <= last; ++row) keep_unshown(t, row);
    t.scrolls += last;
    std::memset(t.cells, ' ', sizeof t.cells);
    if (t.too_small) return;
    // Nothing above is erased: the rows in use go into the scrollback first.
    move_to(t, 1, t.height);
    send_move(t, std::string(static_cast<std::size_t>(t.lowest), '\n') + "\x1b[H\x1b[J");
    t.off = 0;
    t.at_column = t.at_row = 1;
    t.lowest = t.shell_rows = 0;
}

void TerminalDisplay::scrolled() {
    State& t = *s_;
    if (t.too_small) keep_unshown(t, 1);
    ++t.scrolls;
    std::memmove(t.cells[0], t.cells[1], sizeof t.cells - sizeof t.cells[0]);
    std::memset(t.cells[screen_rows - 1], ' ', screen_columns);
    if (t.too_small) return;
    ++t.off;
    if (screen_rows + t.off > t.height) {
        show_row(t, screen_rows, true);  // the new row comes in blank
    } else {
        move_to(t, 1, screen_rows + t.off);  // room below: the screen slides down
        t.out += "\x1b[K";
    }
}

void TerminalDisplay::bell() { s_->out += '\a'; }

void TerminalDisplay::cursor(int column, int row) { s_->model_column = column, s_->model_row = row; }

bool TerminalDisplay::break_typed() {
    State& t = *s_;
    check_end();
    if (read_input(t, 0)) decode(t, false);
    check_end();
    // Text written before a long computation shows while it runs, and the
    // window's changes are answered meanwhile.
    if (t.resized ||
        (!t.out.empty() && std::chrono::steady_clock::now() - t.written > std::chrono::milliseconds(50)))
        flush(t);
    else
        take_stops(t);
    if (t.interrupted || std::find(t.keys.begin(), t.keys.end(), 3) != t.keys.end()) {
        discard_keys(t);
        return true;
    }
    return false;
}

int TerminalDisplay::read_key(KeyFor, int timeout_ms) {
    State& t = *s_;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        flush(t);
        check_end();
        if (t.interrupted) {
            discard_keys(t);
            return 3;
        }
        decode(t, false);
        if (t.stop_typed && t.keys.empty()) continue;  // Ctrl-Z: flush() suspends
        if (!t.keys.empty()) {
            int key = t.keys.front();
            t.keys.pop_front();
            // What follows the key comes out in one batch unless it takes long.
            t.written = std::chrono::steady_clock::now();
            return key;
        }
        int wait = -1;
        if (timeout_ms >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return no_key;
            wait = static_cast<int>(left.count());
        }
        if (t.in.empty())
            read_input(t, wait);
        else if (!read_input(t, wait < 0 ? 40 : std::min(wait, 40)))  // a longer sequence, or all there is?
            decode(t, true);
    }
}

void TerminalDisplay::close(const std::string& report) {
    State& t = *s_;
    if (!t.open) {
        if (!report.empty()) process::write_output(report + "\n");
        return;
    }
    bool report_here = !report.empty() && process::output_is_terminal() && !t.too_small;
    if (t.too_small) {
        // No screen to leave: the notice goes, and every row the model has
        // comes out as plain lines for the terminal to wrap as it can.
        send_move(t, "\r\x1b[K");
        const int last = last_used_row(t);
        auto line = [&t](const unsigned char* cells) {
            const int end = used_columns(cells);
            for (int column = 1; column <= end; ++column) append_cell_text(t.out, cells[column - 1]);
            t.out += "\r\n";
        };
        for (const State::Kept& kept : t.unshown)
            if (kept.number >= t.first_unshown) line(kept.cells.data());
        for (int row = 1; row <= last; ++row)
            if (t.scrolls + row >= t.first_unshown) line(t.cells[row - 1]);
        t.unshown.clear();
    } else if (report_here)
        place_cursor(t);  // the report goes at the cursor, its line end makes the fresh line
    else
        fresh_line(t);
    if (!t.out.empty())
        write_out(t, true);
    else if (!t.broken)
        tty::write("\x1b[?25h");
    tty::close();  // the settings as found, before the report goes out
    if (!report.empty()) process::write_output(report + "\n");
    if (report_here) {
        pass_rows_below(t, report.size());
        // After tty::close: the terminal is written through standard output.
        if (!t.out.empty()) process::write_output("\x1b[?25l" + t.out + "\x1b[?25h");
        t.out.clear();
    }
    t.open = false;
    t.keys.clear(), t.in.clear(), t.out.clear();
}
