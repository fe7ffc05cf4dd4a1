// The console: an 80x25 screen model that is the truth about the screen, and
// the keyboard. Each change of the model is handed to the display chosen at
// start (common/console/display.hpp) as it happens; keys come from it too.
// What the programs say they write goes to the sink of marks, if any
// (common/console/marks.hpp).
#include "common/console/console.hpp"

#include <chrono>
#include <cstdint>
#include <initializer_list>

#include "common/console/cp437.hpp"
#include "common/console/display.hpp"
#include "common/console/grid.hpp"
#include "common/console/keys.hpp"
#include "common/ends/program_end.hpp"

namespace {

// Shows nothing and has no keys: the display between sessions.
class NoDisplay final : public Display {
public:
    void row_changed(int, int, int, const unsigned char*, bool) override {}
    void scrolled() override {}
    void cleared() override {}
    void bell() override {}
    void cursor(int, int) override {}
    int read_key(KeyFor, int) override { throw ProgramEnd{-1, {}, "no keys"}; }
    bool break_typed() override { return false; }
    void close(const std::string&) override {}
};

NoDisplay no_display;

Grid screen;
int column = 1, row = 1;  // the cursor
Display* display = &no_display;
MarkSink* marks = nullptr;  // where the marks go, if anywhere
int scan_code_next = -1;    // the last key had no character: its scan code, still to give
bool in_line = false;       // read_line is reading
std::string previous_line;  // the line read last, for Ctrl-D and Ctrl-F
// What is aside (console::begin_aside), in one word that the drawing of
// every cell tests once: row r a tutor's as bit r - 1, and the tutor
// writing now as the top bit. Nothing is aside but in a tutor's turn.
std::uint32_t aside_state = 0;
constexpr std::uint32_t writing_aside = 1U << 31;
constexpr std::uint32_t aside_rows = writing_aside - 1;
bool writing_aside_now() { return (aside_state & writing_aside) != 0; }

// The characters a typed line holds: with the 13 and 10 that read_line adds,
// a line is at most 128 codes, one line buffer of 128 bytes.
constexpr std::size_t line_limit = 126;

void reset(int at_column, int at_row) {
    screen.clear();
    column = at_column, row = at_row;
    scan_code_next = -1;
    in_line = false;
    previous_line.clear();
    aside_state = 0;
}

bool is_aside_row(int at_row) { return (aside_state >> (at_row - 1) & 1U) != 0; }

void erase_row(int at_row) {
    screen.erase_from(1, at_row);
    display->row_changed(at_row, 1, screen_columns, screen.row(at_row), true);
}

// Before the run writes on a row: a tutor's row is blanked first, and
// what the tutor writes makes the row its own. Only while something is
// aside: the writing of text tests that once for all its cells (put_text).
[[gnu::noinline]] void claim_aside_row(int at_row) {
    const std::uint32_t bit = 1U << (at_row - 1);
    if (writing_aside_now()) {
        aside_state |= bit;
    } else if ((aside_state & bit) != 0) {
        aside_state &= ~bit;
        erase_row(at_row);
    }
}

void claim_row(int at_row) {
    if (aside_state != 0) claim_aside_row(at_row);
}

void line_feed() {
    if (row < screen_rows) {
        ++row;
        return;
    }
    screen.scroll_up();
    // Row 1 is gone, each row one up.
    aside_state = (aside_state & writing_aside) | ((aside_state & aside_rows) >> 1);
    display->scrolled();
}

// `claim`: something is aside (claim_aside_row).
template <bool claim>
void draw(unsigned char code) {
    if constexpr (claim) claim_aside_row(row);
    screen.at(column, row) = code;
    display->row_changed(row, column, column, screen.row(row), false);
    if (++column > screen_columns) {
        column = 1;
        line_feed();
    }
}

template <bool claim>
void put_code(unsigned char code) {
    switch (code) {
    case 7: display->bell(); break;
    case 8:
        if (column > 1) --column;
        break;
    case 10: line_feed(); break;
    case 13: column = 1; break;
    default: draw<claim>(code);
    }
}

void put_code(unsigned char code) {
    if (aside_state != 0)
        put_code<true>(code);
    else
        put_code<false>(code);
}

// What the program writes, for a display that wants it as text; the echo of
// line input is the user's, whose line is told once it is read.
void mark_written(MarkKind kind, std::string_view text = {}) {
    if (marks != nullptr && !in_line && !writing_aside_now()) marks->mark({kind, text});
}

std::string cells_as_utf8(std::string_view cells) {
    std::string text;
    for (char c : cells) append_utf8(text, cp437_to_unicode(static_cast<unsigned char>(c)));
    return text;
}

// A display may place its cursor lazily; tell it where ours ended up.
void cursor_moved() { display->cursor(column, row); }

[[noreturn]] void do_break() {
    // The display has discarded the keys typed before the break. Past the
    // break check, so a break still pending cannot start this again. A
    // tutor's rows go, but for the one the break is written on.
    for (int r = 1; r <= screen_rows; ++r)
        if (is_aside_row(r) && r != row) erase_row(r);
    aside_state &= writing_aside;
    for (unsigned char code : {'^', 'C', '\r', '\n'}) put_code(code);
    cursor_moved();
    throw ProgramEnd{255, {}, {}, {Outcome::Kind::break_typed}};
}

// Before every output: a Ctrl-Break typed meanwhile ends the program here.
void check_break() {
    if (display->break_typed()) do_break();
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

template <bool claim>
void put_text(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // ASCII, most of every text, without the decoder's call.
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            put_code<claim>(byte);
            ++at;
            continue;
        }
        // A glyph is drawn even where its code doubles as a control (◙ is
        // 10); a malformed sequence, which is no character, as '?'.
        const int code = unicode_to_cp437(next_utf8(text, at));
        draw<claim>(code < 0 ? '?' : static_cast<unsigned char>(code));
    }
}

void put_text(std::string_view text) {
    if (aside_state != 0)
        put_text<true>(text);
    else
        put_text<false>(text);
}

}  // namespace

void clear_screen() {
    check_break();
    screen.clear();
    aside_state &= writing_aside;
    column = row = 1;
    display->cleared();
    cursor_moved();
    mark_written(MarkKind::cleared);
}

void go_to(int to_column, int to_row) {
    if (to_column < 1 || to_column > screen_columns || to_row < 1 || to_row > screen_rows) return;
    column = to_column, row = to_row;
    cursor_moved();
}

void clear_to_line_end() {
    check_break();
    claim_row(row);
    screen.erase_from(column, row);
    display->row_changed(row, column, screen_columns, screen.row(row), true);
}

int cursor_column() { return column; }
int cursor_row() { return row; }

int read_key() {
    if (scan_code_next >= 0) {
        int scan = scan_code_next;
        scan_code_next = -1;
        return scan;
    }
    if (display->break_typed()) do_break();
    int code = display->read_key(in_line ? Display::KeyFor::line : Display::KeyFor::pause, -1);
    if (code == key::ctrl_break) do_break();
    if (code >= key::named) {  // as the PC gives it: 0, then the scan code
        scan_code_next = key::scan_code(code);
        return key::extended;
    }
    return code;
}

void write_text(std::string_view text) {
    check_break();
    put_text(text);
    cursor_moved();
    mark_written(MarkKind::text, text);
}

void write_char(unsigned char code) {
    check_break();
    put_code(code);
    cursor_moved();
    if (marks != nullptr && !in_line && !writing_aside_now())
        mark_written(MarkKind::text, cells_as_utf8({reinterpret_cast<const char*>(&code), 1}));
}

void end_line() {
    check_break();
    put_code(13);
    put_code(10);
    cursor_moved();
    mark_written(MarkKind::line_end);
}

std::string read_line() {
    // Every way out of here (a line, a break, keys that ran out) ends line input.
    struct InLine {
        InLine() { in_line = true; }
        ~InLine() { in_line = false; }
    } reading;
    std::string line;
    for (;;) {
        int key = read_key();
        switch (key) {
        case key::extended: read_key(); break;  // its scan code is no character
        case key::enter:
            end_line();
            previous_line = line;
            if (marks != nullptr && !writing_aside_now())
                marks->mark({MarkKind::line_read, cells_as_utf8(line)});
            return line + "\r\n";
        case key::backspace:
        case key::ctrl_s:
            if (!line.empty()) rub_out(line);
            break;
        case key::esc:
        case key::ctrl_a:
            while (!line.empty()) rub_out(line);
            break;
        // The previous line's characters from the current position on. It
        // holds at most 126, so these never overrun the limit.
        case key::ctrl_d:
            if (line.size() < previous_line.size()) take(line, previous_line[line.size()]);
            break;
        case key::ctrl_f:
            while (line.size() < previous_line.size()) take(line, previous_line[line.size()]);
            break;
        default:
            if (key >= 32 && line.size() < line_limit) take(line, static_cast<unsigned char>(key));
        }
    }
}

bool can_ask_again() { return display->asks_again(); }

void write_prose(std::string_view text) {
    for (std::size_t at = 0;;) {
        std::size_t dollar = text.find('$', at);
        std::string_view piece = text.substr(at, dollar == std::string_view::npos ? text.npos : dollar - at);
        if (!piece.empty()) write_text(piece);
        if (dollar == std::string_view::npos) return;
        mark(MarkKind::formula);
        at = dollar + 1;
    }
}

std::string prose_on_screen(std::string_view text) {
    std::string shown;
    for (char c : text)
        if (c != '$') shown += c;
    return shown;
}

void mark(MarkKind kind, std::string_view text) {
    if (marks != nullptr) marks->mark({kind, text});
}

namespace console {

void open(Display& to, int at_column, int at_row) {
    reset(at_column, at_row);
    display = &to;
    marks = nullptr;
}

void open(Display& to, MarkSink& to_marks, int at_column, int at_row) {
    open(to, at_column, at_row);
    marks = &to_marks;
}

void close(const std::string& report) {
    if (!report.empty() && display->report_on_screen()) {
        // Straight to the model: a break typed now must not cut the report.
        put_text(report);
        put_code(13);
        put_code(10);
        cursor_moved();
    }
    Display* closing = display;
    display = &no_display;
    marks = nullptr;
    closing->close(report);
}

void begin_aside() { aside_state |= writing_aside; }
void end_aside() { aside_state &= ~writing_aside; }

void erase_aside() {
    for (int r = 1; r <= screen_rows; ++r)
        if (is_aside_row(r)) erase_row(r);
    aside_state &= writing_aside;
}

void keep_aside() { aside_state &= writing_aside; }

int last_used_row() { return screen.last_used_row(); }

void poll_break_now() {
    using clock = std::chrono::steady_clock;
    static clock::time_point last;
    // Calls between clock reads: a few microseconds of work apart at the least.
    break_countdown = 256;
    clock::time_point now = clock::now();
    if (now - last < std::chrono::milliseconds(10)) return;
    last = now;
    check_break();
}

}  // namespace console
