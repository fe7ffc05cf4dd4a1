// The real terminal under the console. The screen model is the truth; each of
// its changes arrives here as it happens and is drawn inline, under the shell
// prompt like the output of any command, so that rows scrolling off the top go
// into the terminal's own scrollback. Screen row y stands on terminal row
// y + off, and every drawing positions the cursor explicitly: a terminal keeps
// a pending wrap after its last column, the model does not.
#include "common/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <string>

#include "common/console.hpp"
#include "common/cp437.hpp"
#include "common/program.hpp"

namespace terminal {
namespace {

int fd = -1;
termios saved{};
bool broken = false;          // a write failed: the terminal has gone
int width = 80, height = 24;  // the terminal's size
int off = 0;                  // screen row y is terminal row y + off
// The terminal rows in use are 1..lowest: those holding what was there at the
// start (down to the cursor's row, shell_rows) and those drawn on.
int lowest = 0, shell_rows = 0;
int model_column = 1, model_row = 1;
int at_column = 0, at_row = 0;  // the terminal's cursor; 0 when not known
std::string out;                // gathered output
std::string in;                 // bytes read and not yet decoded
std::deque<int> keys;           // decoded keys
bool report_seen = false;       // a cursor position report arrived
int report_row = 0, report_column = 0;

volatile std::sig_atomic_t resized = 0, interrupted = 0, ending = 0;

const int flag_signals[] = {SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGPIPE};
const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction old_flag_actions[std::size(flag_signals)];
struct sigaction old_crash_actions[std::size(crash_signals)];

void on_signal(int sig) {
    if (sig == SIGWINCH)
        resized = 1;
    else if (sig == SIGINT)
        interrupted = 1;
    else
        ending = sig;
}

// Only async-signal-safe calls: what is gathered is dropped, the terminal is
// put back, and the default action finishes the job.
void on_crash(int sig) {
    static const char restore[] = "\x1b[?25h\r\n";
    if (fd >= 0) {
        ssize_t ignored = write(fd, restore, sizeof restore - 1);
        (void)ignored;
        tcsetattr(fd, TCSANOW, &saved);
    }
    raise(sig);  // SA_RESETHAND has put the default action back
}

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_signal;  // no SA_RESTART: a waiting read returns EINTR
    for (std::size_t i = 0; i < std::size(flag_signals); ++i) {
        struct sigaction use = sa;
        if (flag_signals[i] == SIGPIPE) use.sa_handler = SIG_IGN;
        sigaction(flag_signals[i], &use, &old_flag_actions[i]);
    }
    sa.sa_handler = on_crash;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < std::size(crash_signals); ++i)
        sigaction(crash_signals[i], &sa, &old_crash_actions[i]);
}

void restore_handlers() {
    for (std::size_t i = 0; i < std::size(flag_signals); ++i)
        sigaction(flag_signals[i], &old_flag_actions[i], nullptr);
    for (std::size_t i = 0; i < std::size(crash_signals); ++i)
        sigaction(crash_signals[i], &old_crash_actions[i], nullptr);
}

bool write_all(int to, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = write(to, data.data() + done, data.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
    }
    return true;
}

// Writes what is gathered, with the cursor hidden meanwhile against flicker.
void write_out() {
    if (out.empty()) return;
    std::string batch = "\x1b[?25l" + out + "\x1b[?25h";
    out.clear();
    if (!broken && !write_all(fd, batch)) broken = true;
}

// ---- Output -----------------------------------------------------------------

void move_to(int column, int row) {  // terminal coordinates
    if (column == at_column && row == at_row) return;
    char seq[32];
    std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row, column);
    out += seq;
    at_column = column, at_row = row;
}

void glyph(unsigned char code) {
    append_utf8(out, cp437_to_unicode(code));
    lowest = std::max(lowest, at_row);
    // Past column 80 the terminal may be wrapping or not: position anew.
    if (++at_column > screen_columns) at_column = 0;
}

bool blank(unsigned char code) { return code == ' ' || code == 0; }

// Draws a screen row that has just come into view (and so is blank) from the model.
void redraw(int row) {
    if (row < 1 || row > screen_rows) return;
    int last = screen_columns;
    while (last > 0 && blank(console::cell(last, row))) --last;
    if (last == 0) return;
    move_to(1, row + off);
    for (int column = 1; column <= last; ++column) glyph(console::cell(column, row));
}

// The terminal's rows have moved down by n (up when negative).
void rows_moved(int n) {
    off += n;
    for (int* r : {&lowest, &shell_rows})
        if (*r > 0) *r = std::clamp(*r + n, 0, height);
}

bool blank_row(int row) {
    for (int column = 1; column <= screen_columns; ++column)
        if (!blank(console::cell(column, row))) return false;
    return true;
}

// Brings screen row `row` into the terminal's view. Downwards by line feeds on
// the terminal's bottom row, which send its top rows into the scrollback;
// upwards (a short terminal and a jump up) by inserting rows at its top.
void show_row(int row, bool skip_redraw = false) {
    int t = row + off;
    if (t > height) {
        int n = t - height;
        move_to(1, height);
        out.append(static_cast<std::size_t>(n), '\n');
        rows_moved(-n);
        if (!skip_redraw)
            for (int r = std::max(1, height - n + 1); r <= height; ++r) redraw(r - off);
    } else if (t < 1) {
        int n = 1 - t;
        move_to(1, 1);
        out += "\x1b[" + std::to_string(std::min(n, height)) + "L";
        rows_moved(n);
        for (int r = 1; r <= std::min(n, height); ++r) redraw(r - off);
    }
}

void place_cursor() {
    show_row(model_row);
    move_to(model_column, model_row + off);
}

// ---- Input ------------------------------------------------------------------

// Reads what the terminal has sent, waiting up to timeout_ms (-1: for ever)
// for it; false when nothing came (a signal may have cut the wait short).
bool read_input(int timeout_ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[256];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        in.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    ending = SIGHUP;  // end of file or an error: the terminal hung up
    return false;
}

void extended(int scan) { keys.push_back(0), keys.push_back(scan); }

// CSI parameters final: cursor and editing keys, function keys, and the
// cursor position reports, which are not keys. Modifiers are ignored.
void csi(const std::string& params, char final) {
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
    case 'A': return extended(72);
    case 'B': return extended(80);
    case 'C': return extended(77);
    case 'D': return extended(75);
    case 'H': return extended(71);
    case 'F': return extended(79);
    case 'P': return extended(59);
    case 'Q': return extended(60);
    case 'S': return extended(62);
    case 'R':
        if (count >= 1) {
            report_seen = true, report_row = n[0], report_column = n[1];
            return;
        }
        return extended(61);
    case '~':
        if (n[0] == 1 || n[0] == 7) return extended(71);
        if (n[0] == 4 || n[0] == 8) return extended(79);
        if (n[0] >= 2 && n[0] <= 6) {
            static const int scan[] = {82, 83, 0, 73, 81};  // Ins Del - PgUp PgDn
            if (scan[n[0] - 2] != 0) extended(scan[n[0] - 2]);
            return;
        }
        if (n[0] >= 11 && n[0] <= 15) return extended(59 + n[0] - 11);   // F1..F5
        if (n[0] >= 17 && n[0] <= 21) return extended(64 + n[0] - 17);   // F6..F10
        if (n[0] == 23 || n[0] == 24) return extended(133 + n[0] - 23);  // F11, F12
        return;
    default: return;
    }
}

// Decodes one key at in[i]; returns the bytes it takes, 0 when they are the
// start of a longer sequence still to come. `complete`: nothing more is
// coming, so a lone Esc is the Esc key and a cut-off sequence is dropped.
std::size_t decode_one(std::size_t i, bool complete) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    std::size_t left = in.size() - i;
    unsigned char b = byte(i);
    if (b == 0x1b) {
        if (left == 1) {
            if (!complete) return 0;
            keys.push_back(27);
            return 1;
        }
        if (in[i + 1] == '[') {
            if (left >= 3 && in[i + 2] == '[') {  // the Linux console's F1..F5
                if (left == 3) return complete ? left : 0;
                if (byte(i + 3) >= 'A' && byte(i + 3) <= 'E') extended(59 + byte(i + 3) - 'A');
                return 4;
            }
            std::size_t j = i + 2;
            while (j < in.size() && byte(j) >= 0x20 && byte(j) <= 0x3f) ++j;
            if (j == in.size()) return complete ? left : 0;
            if (byte(j) < 0x40 || byte(j) > 0x7e) return j - i;  // broken: drop its start
            csi(in.substr(i + 2, j - i - 2), in[j]);
            return j - i + 1;
        }
        if (in[i + 1] == 'O') {
            if (left == 2) return complete ? left : 0;
            const std::string ss3 = "ABCDHFPQRS";
            static const int scan[] = {72, 80, 77, 75, 71, 79, 59, 60, 61, 62};
            std::size_t k = ss3.find(in[i + 2]);
            if (k != std::string::npos) extended(scan[k]);
            return 3;
        }
        keys.push_back(27);  // Esc, and what follows is a key of its own
        return 1;
    }
    if (b == '\r') {  // CR LF is one Enter: wait a moment for the LF
        if (left == 1 && !complete) return 0;
        keys.push_back(13);
        return left >= 2 && in[i + 1] == '\n' ? 2 : 1;
    }
    if (b == '\n') {
        keys.push_back(13);
        return 1;
    }
    if (b == 127 || b == 8) {
        keys.push_back(8);
        return 1;
    }
    if (b < 0x80) {
        if (b != 0) keys.push_back(b);  // NUL (Ctrl-Space) is nothing here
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
    keys.push_back(code >= 32 ? code : '?');
    return at - i;
}

void decode(bool complete) {
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t used = decode_one(i, complete);
        if (used == 0) break;
        i += used;
    }
    in.erase(0, i);
}

// Asks the terminal where its cursor is; false when it does not say within a
// second. Keys typed meanwhile are kept.
bool ask_cursor(int& row, int& column) {
    report_seen = false;
    out += "\x1b[6n";
    write_out();
    if (broken) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!report_seen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0 || ending) return false;
        if (read_input(static_cast<int>(left.count()))) decode(false);
    }
    row = report_row, column = report_column;
    return row >= 1 && column >= 1;
}

void read_size() {
    winsize ws{};
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        width = ws.ws_col, height = ws.ws_row;
    } else {
        width = 80, height = 24;
    }
}

// After a resize the terminal may have moved its rows (into or out of its
// scrollback): find the cursor again, which stands at the model's cursor.
void resynchronise() {
    read_size();
    int row = 0, column = 0;
    if (ask_cursor(row, column)) {
        rows_moved(row - (model_row + off));
        at_row = row, at_column = column;
    } else {
        at_row = at_column = 0;
    }
    place_cursor();
    write_out();
}

void check_end() {
    if (ending) throw ProgramEnd{128 + ending, ""};
}

void discard_keys() {
    interrupted = 0;
    keys.clear();
    in.clear();
}

// Leaves the terminal's cursor at the start of a row under everything from the
// cursor down, so that what follows (the shell prompt) comes after the last line.
void fresh_line() {
    int last = 0;
    for (int row = model_row; row <= screen_rows; ++row)
        if (!blank_row(row)) last = row;
    if (model_column == 1 && last == 0) return place_cursor();
    int row = std::max(last, model_row);
    show_row(row);
    int t = row + off;
    if (t < height) {
        move_to(1, t + 1);
    } else {
        move_to(1, t);
        out += "\n";
    }
}

// The report has been written at the cursor with its line end. Rows further
// down that still hold text must come before the shell's prompt too.
void pass_rows_below(std::size_t report_length) {
    int end = model_row + (model_column - 1 + static_cast<int>(report_length) - 1) / width;
    if (end + off >= height) return;  // its line end scrolled: nothing is below
    int last = 0;
    for (int row = end + 1; row <= screen_rows; ++row)
        if (!blank_row(row)) last = row;
    if (last == 0) return;
    at_column = at_row = 0;
    if (last + off < height) {
        move_to(1, last + off + 1);
    } else {
        move_to(1, height);
        out += "\n";
    }
}

// Whether standard output is our terminal too. /dev/tty is a device of its
// own, so compare sessions: the terminal whose session is ours.
bool output_is_terminal() { return isatty(1) && tcgetsid(1) == getsid(0); }

}  // namespace

std::string open(int& column, int& row) {
    std::string name = program_invocation_short_name;
    int f = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    termios found{};
    if (f < 0 || tcgetattr(f, &found) != 0) {
        if (f >= 0) ::close(f);
        return name + ": needs an interactive terminal";
    }
    fd = f;
    read_size();
    if (width < screen_columns) {
        ::close(f);
        fd = -1;
        return name + ": needs a terminal at least 80 columns wide, this one has " + std::to_string(width);
    }
    saved = found;
    broken = false;
    resized = 0;
    interrupted = 0;
    ending = 0;
    keys.clear(), in.clear(), out.clear();
    install_handlers();

    termios raw = found;
    raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_cflag = (raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSADRAIN, &raw);

    int r = 0, c = 0;
    if (ask_cursor(r, c)) {
        if (c > screen_columns) {
            out += "\r\n";
            c = 1;
            r = std::min(r + 1, height);
        }
    } else {
        out += "\r\x1b[999B";  // no answer: make the bottom row true
        r = height, c = 1;
    }
    column = c;
    row = std::min(r, screen_rows);
    off = r - row;
    at_column = c, at_row = r;
    // A cursor in column 1 stands on a fresh row: the shell's text ends above it.
    lowest = shell_rows = c > 1 ? r : r - 1;
    model_column = column, model_row = row;
    write_out();
    return "";
}

void put(int column, int row, unsigned char code) {
    if (fd < 0) return;
    show_row(row);
    move_to(column, row + off);
    glyph(code);
}

void clear_line_from(int column, int row) {
    if (fd < 0) return;
    show_row(row);
    move_to(column, row + off);
    out += "\x1b[K";
    // The rows in use may now end higher up.
    int last = screen_rows;
    while (last > 0 && blank_row(last)) --last;
    lowest = std::max(shell_rows, std::clamp(last + off, 0, height));
}

void clear_all() {
    if (fd < 0) return;
    // Nothing above is erased: the rows in use go into the scrollback first.
    move_to(1, height);
    out.append(static_cast<std::size_t>(lowest), '\n');
    out += "\x1b[H\x1b[J";
    off = 0;
    at_column = at_row = 1;
    lowest = shell_rows = 0;
}

void scroll_up() {
    if (fd < 0) return;
    ++off;
    if (screen_rows + off > height) {
        show_row(screen_rows, true);  // the new row comes in blank
    } else {
        move_to(1, screen_rows + off);  // room below: the screen slides down
        out += "\x1b[K";
    }
}

void bell() {
    if (fd >= 0) out += '\a';
}

void cursor_to(int column, int row) { model_column = column, model_row = row; }

void flush() {
    if (fd < 0) return;
    place_cursor();
    write_out();
    while (resized) {  // another resize may come while the terminal answers
        resized = 0;
        resynchronise();
    }
}

bool break_pending() {
    if (fd < 0) return false;
    check_end();
    if (read_input(0)) decode(false);
    check_end();
    if (interrupted || std::find(keys.begin(), keys.end(), 3) != keys.end()) {
        discard_keys();
        return true;
    }
    return false;
}

int read_key() {
    for (;;) {
        flush();
        check_end();
        if (interrupted) {
            discard_keys();
            return 3;
        }
        decode(false);
        if (!keys.empty()) {
            int key = keys.front();
            keys.pop_front();
            return key;
        }
        if (fd < 0) throw ProgramEnd{1, ""};
        if (in.empty())
            read_input(-1);
        else if (!read_input(40))  // the start of a longer sequence, or all there is?
            decode(true);
    }
}

void close(const std::string& report) {
    if (fd < 0) {
        if (!report.empty()) write_all(1, report + "\n");
        return;
    }
    bool report_here = !report.empty() && output_is_terminal();
    if (report_here)
        place_cursor();  // the report goes at the cursor, its line end makes the fresh line
    else
        fresh_line();
    if (!out.empty())
        write_out();  // a batch ends with the cursor shown
    else if (!broken)
        write_all(fd, "\x1b[?25h");
    tcsetattr(fd, TCSADRAIN, &saved);
    if (!report.empty()) write_all(1, report + "\n");
    if (report_here) {
        pass_rows_below(report.size());
        write_out();
    }
    restore_handlers();
    ::close(fd);
    fd = -1;
    keys.clear(), in.clear(), out.clear();
}

}  // namespace terminal
