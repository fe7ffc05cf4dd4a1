// Following the terminal's window (window.hpp). The drawing it asks for
// goes through the steps of rows.hpp; the escape
// sequences it sends are in the list at the top of terminal_display.cpp.
#include "common/displays/terminal/window.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/keys.hpp"
#include "common/displays/terminal/rows.hpp"
#include "common/platform/tty.hpp"

namespace terminal {

namespace {

// The rows from the model's top down to the last one in use (text or the cursor).
int rows_in_use(const State& t) { return std::max(t.model_row, t.cells.last_used_row()); }

// Draws afresh from terminal row `top` down, as at the start under a shell
// prompt, the rows from number `from` on: first those that left the model
// while they could not be shown (so that they reach the scrollback), then
// the screen's rows down to the last in use, scrolling the terminal at its
// bottom as needed. A row shared with the shell's text is drawn after it.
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
            row < first ? kept[static_cast<std::size_t>(k)]->cells.data() : t.cells.row(row);
        draw_cells(t, row + t.off, cells, t.scrolls + row == t.first_own - 1 ? t.shell_columns + 1 : 1);
    }
    t.unshown.clear();
    t.lowest = std::max(t.lowest, std::clamp(last + t.off, 0, t.height));
}

// Blanks terminal rows r and below (row r from `column` on). Never as one
// erase from the top left cell: some terminals (tmux) take that for a clear
// of the whole screen and first move its rows into their scrollback.
void erase_from_row(State& t, int r, int column = 1) {
    move_to(t, column, r);
    send_move(t, "\x1b[K");
    if (r >= t.height) return;
    move_to(t, 1, r + 1);
    send_move(t, "\x1b[J");
}

// Writes the notice that stands for the screen from terminal row r on, in
// the longest form that fits the window's width less one (none under 6
// columns: a form is never cut), on
// the window's bottom row, and leaves the cursor at its start. The terminal
// does not wrap it meanwhile: in a storm of sizes the window may already be
// narrower than the one it was cut for, and a wrapped notice would leave its
// start on a row above the cursor, where no redraw looks for it. When the
// window narrows, tmux rewraps it into more rows and, to keep the window's
// height, sends as many rows from the window's top into its scrollback,
// where no program can erase them: on the bottom row, the rows that go are
// the blank ones above it, not pieces of the notice.
void write_notice(State& t, int r) {
    erase_from_row(t, r);
    const int at = std::max(r, t.height);
    t.notice_below = at - r;
    move_to(t, 1, at);
    const std::string size = std::to_string(t.width) + "x" + std::to_string(t.height);
    // The longest form that fits the window, so that it always says what to do.
    const std::string forms[] = {
        t.name + ": the window is " + size + ", it needs 80x24; enlarge it to go on",
        t.name + ": the window is " + size + "; enlarge it to 80x24",
        t.name + ": enlarge the window to 80x24",
        "enlarge to 80x24",
        "80x24",
    };
    const auto room = static_cast<std::size_t>(std::max(t.width - 1, 0));
    const auto fits = std::find_if(std::begin(forms), std::end(forms),
                                   [room](const std::string& form) { return form.size() <= room; });
    if (fits != std::end(forms)) t.out += "\x1b[?7l" + *fits + "\r\x1b[?7h";
    t.at_column = 1;
    write_out(t);
}

// The window has become too small. The terminal has moved the screen's rows
// (its top ones into its scrollback) so that the cursor stays where it was
// in the text: the rows from the cursor's screen row up to the window's top
// are still in view. Those under the shell's give way to the notice; the
// model keeps them all.
void become_too_small(State& t, int r) {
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

// Finds the notice again after a resize: the terminal's cursor, now on
// row r (0 when the terminal does not say), was at its start on row `was`;
// the shell's rows above it have moved with it. Returns the row the notice
// stands for (the screen's place, above the notice by the blank rows
// between), 0 when not known.
int follow_notice(State& t, int was, int r) {
    if (r == 0) return 0;
    if (was > 0) rows_moved(t, r - was);
    // The blank rows above the notice that went into the scrollback were
    // the screen's place.
    return std::min(r, std::max({r - t.notice_below, t.shell_rows + 1, 1}));
}

// Draws at terminal row r the row numbered n, which has gone off the
// screen's top, if it is the program's and still kept.
void draw_gone(State& t, int r, long n) {
    if (n < t.first_own || t.gone.empty() || n < t.gone.front().number || n > t.gone.back().number) return;
    draw_cells(t, r, t.gone[static_cast<std::size_t>(n - t.gone.front().number)].cells.data());
}

// The window is large enough after a resize. The terminal's cursor is on
// terminal row r and stands for the row numbered `anchor`: the model's
// cursor, or the notice's row; the shell's rows are above it as the terminal
// has moved them. The terminal has moved the screen's rows too: into its
// scrollback when it shrank, back out of it when it grew, and when it
// narrowed it has cut them (xterm) or rewrapped them (tmux), so that the
// rows above the cursor may not be those drawn there. The screen is drawn
// anew, row for row: after a clear where a window of its size would have it,
// before any where the cursor puts it; rows the terminal brought back from
// its scrollback beyond that go back into it (line feeds at the bottom),
// missing ones come in at the top (inserted, drawn again). Then every
// row of the program's own in view is drawn afresh, those above the screen
// in a tall window too, and the rows that left the screen unseen are drawn
// on their way into the scrollback.
void redraw_exactly(State& t, int r, long anchor) {
    const long a = anchor - t.scrolls;         // its screen row; under 1 when it has left the screen
    const long own = t.first_own - t.scrolls;  // the screen row of the program's first
    // Screen row 1 goes to terminal row 1 + want. All of the screen in view
    // (its rows in use when the window is shorter), and after a clear, as a
    // window of this size would show it: with the rows that went off its top
    // since above it as far as there is room. Before any, where the terminal
    // has put it, so long as the program's rows are in view. The cursor in
    // view whatever else.
    const long bottom = t.height - std::max(rows_in_use(t), std::min(t.height, screen_rows));
    long want = t.page_top > 0 ? std::min(bottom, t.scrolls + 1 - t.page_top)
                               : std::min(std::max(r - a, 1 - std::max(own, 1L)), bottom);
    want = std::max(want, 1L - t.model_row);
    // The anchor to its row, or to the top row when it goes into the scrollback.
    const int row = static_cast<int>(std::max(a + want, 1L));
    t.off = static_cast<int>(std::clamp<long>(r - a, -t.height, t.height));  // were nothing cut or rewrapped
    scroll_rows(t, r - row);
    // Every row of the program's own above the anchor, from the screen or
    // from those gone off its top.
    const int first = static_cast<int>(std::clamp<long>(own + t.off, 1, row));
    erase_from_row(t, first, anchor == t.first_own - 1 ? t.shell_columns + 1 : 1);
    for (int k = first; k < row; ++k) {
        int y = k - t.off;
        if (y > screen_rows) break;
        if (y >= 1)
            draw_cells(t, k, t.cells.row(y));
        else
            draw_gone(t, k, t.scrolls + y);
    }
    draw_from(t, row, anchor);
    scroll_rows(t, t.off - static_cast<int>(want));  // rows drawn only to reach the scrollback
}

// Where the terminal's cursor is now, or (1, its bottom row) when it does not say.
void find_cursor(State& t, int& row, int& column) {
    if (!ask_cursor(t, row, column)) {
        send_move(t, "\r\x1b[999B");
        row = t.height, column = 1;
    }
    t.at_row = row, t.at_column = column;
}

// After a stop: the size and the cursor anew, and the screen drawn afresh
// from the model below whatever the shell wrote meanwhile.
void take_again(State& t) {
    t.resumed = false;
    t.resized = false;
    read_size(t);
    long from = t.too_small ? t.first_unshown : t.scrolls + 1;
    t.first_own = from;  // what was drawn before is above the shell's rows now
    t.shell_columns = 0;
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

// A stop, typed or from outside: the terminal left as at the end of the
// program, then stopped until continued, then taken again.
void suspend(State& t) {
    const bool typed = t.stop_typed;
    t.stop_asked = t.stop_typed = false;
    if (!t.too_small) fresh_line(t);
    write_out(t, true);
    take_late_answers(t);
    tty::suspend(typed);
    // Continuing raised the events of a continue and a resize: the taking
    // again answers both.
    unsigned events = tty::take_events();
    if (events & tty::interrupt) t.interrupted = true;
    if (events & tty::stop) t.stop_asked = true;
    take_again(t);
}

}  // namespace

bool read_input(State& t, int timeout_ms) {
    // A page at a time: a paste comes in few reads.
    char buffer[State::keys_between_looks];
    std::size_t n = tty::read(buffer, sizeof buffer, timeout_ms);
    t.read_at = std::chrono::steady_clock::now();
    unsigned events = tty::take_events();
    if (events & tty::resize) t.resized = true;
    if (events & tty::interrupt) t.interrupted = true;
    if (events & tty::stop) t.stop_asked = true;
    if (events & tty::resume) t.resumed = true;
    t.keys.take(std::string_view(buffer, n), std::chrono::steady_clock::now());
    // Ctrl-Z stops the job at the next chance, wherever it stands among the
    // keys; where nothing can stop the program (the page) it stays a key.
    if (tty::can_suspend() && t.keys.take_suspend()) t.stop_typed = true;
    return n > 0;
}

namespace {

using Report = KeyDecoder::CursorReport;

// Sends `queries`, `count` cursor queries (ESC [ 6 n, each after what moves
// the cursor for it), in one write, and waits up to wait_ms (-1: as
// answer_wait_ms allows) for their answers, which come in order after those
// of earlier queries still on their way; false when they have not all come
// by then, or once the program is to end.
bool ask(State& t, std::string_view queries, std::size_t count, Report* answers, int wait_ms) {
    using clock = std::chrono::steady_clock;
    if (wait_ms < 0) wait_ms = answer_wait_ms(t);
    t.out += queries;
    write_out(t);
    if (t.broken) return false;
    for (std::size_t k = 0; k < count; ++k) t.keys.expect_report();
    const bool first = t.queries == 0;
    t.queries += static_cast<long>(count);
    t.asked = clock::now();
    auto deadline = t.asked + std::chrono::milliseconds(wait_ms);
    // Every answer awaited before these comes first; these are the last.
    while (t.keys.awaited() > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // No answer worth waiting for once the program is to end.
        if (left.count() <= 0 || tty::end_code() != 0 || break_pending(t)) return false;
        read_input(t, static_cast<int>(left.count()));
    }
    if (first) t.round_trip = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t.asked);
    while (t.keys.reports_waiting() > count) t.keys.take_report();  // earlier queries' late answers
    for (std::size_t k = 0; k < count; ++k) {
        std::optional<Report> report = t.keys.take_report();
        if (!report) return false;
        answers[k] = *report;
    }
    return true;
}

}  // namespace

bool ask_cursor(State& t, int& row, int& column, int wait_ms) {
    Report answer{};
    if (!ask(t, "\x1b[6n", 1, &answer, wait_ms)) return false;
    row = answer.row, column = answer.column;
    return row >= 1 && column >= 1;
}

bool ask_cursor_and_size(State& t, int& row, int& column, int& width, int& height) {
    // The size is where the cursor stops on its way past the bottom right
    // corner. It goes there and back, kept and restored in the one write,
    // which a terminal takes in between two of its resizes.
    constexpr std::string_view queries =
        "\x1b[6n"                    // where the cursor is
        "\0337"                      // kept (ESC 7)
        "\x1b[999C\x1b[999B\x1b[6n"  // where it stops
        "\0338";                     // back (ESC 8)
    Report answers[2] = {};
    if (!ask(t, queries, 2, answers, -1)) {
        t.at_row = t.at_column = 0;
        return false;
    }
    row = answers[0].row, column = answers[0].column;
    height = answers[1].row, width = answers[1].column;
    if (row < 1 || column < 1 || row > height || column > width) return false;
    t.at_row = row, t.at_column = column;
    return true;
}

int answer_wait_ms(const State& t) {
    long ms = 2 * t.round_trip.count() + 1000;
    return static_cast<int>(std::min<long>(ms, first_answer_ms));
}

void take_late_answers(State& t) {
    using clock = std::chrono::steady_clock;
    if (t.broken || t.keys.awaited() == 0) return;
    // As long as the slowest link takes: a query that gave up waiting
    // may still be answered.
    auto deadline = t.asked + std::chrono::milliseconds(first_answer_ms);
    bool hurried = false;
    while (t.keys.awaited() > 0) {
        if (!hurried && (tty::end_code() != 0 || t.broken_off || break_pending(t))) {
            hurried = true;
            deadline = std::min(deadline, clock::now() + std::chrono::milliseconds(50));
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0) break;
        read_input(t, static_cast<int>(left.count()));
    }
    while (t.keys.take_report()) {
    }
}

void read_size(State& t) {
    if (!tty::size(t.width, t.height)) t.width = 80, t.height = 24;
}

bool fits(const State& t) { return t.width >= screen_columns && t.height >= min_rows; }

bool break_pending(const State& t) { return t.interrupted || t.keys.holds(key::ctrl_break); }

namespace {

// Waits until settle_ms have passed with no resize, taking what the
// terminal sends meanwhile; false when the program is to end, break off or
// stop first.
bool quiet(State& t) {
    using clock = std::chrono::steady_clock;
    auto until = clock::now() + std::chrono::milliseconds(settle_ms);
    for (;;) {
        if (tty::end_code() != 0 || break_pending(t) || t.stop_asked || t.stop_typed || t.resumed)
            return false;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
        if (left.count() <= 0) return true;
        read_input(t, static_cast<int>(left.count()));
        if (t.resized) {
            t.resized = false;
            until = clock::now() + std::chrono::milliseconds(settle_ms);
        }
    }
}

// The terminal's cursor row once the window has settled: its size as the
// terminal gives it beside the cursor is the one it has told (t.width,
// t.height), and no resize has come for settle_ms. 0 when the terminal
// does not say; -1 when the program is to end, break off or stop first.
int settled_row(State& t) {
    for (int tries = 1;; ++tries) {
        if (!quiet(t)) return -1;
        read_size(t);
        int row = 0, column = 0, width = 0, height = 0;
        if (!ask_cursor_and_size(t, row, column, width, height))
            return tty::end_code() != 0 || break_pending(t) ? -1 : 0;
        if (t.resized) {  // the answers may be from either side of it
            t.resized = false;
            continue;
        }
        // A terminal that never agrees is taken at its word.
        if ((width == t.width && height == t.height) || tries == settle_tries) {
            t.width = width, t.height = height;
            return row;
        }
    }
}

}  // namespace

void resynchronise(State& t) {
    const int was = t.at_row;  // where the notice starts, when there is one
    const int r = settled_row(t);
    if (r < 0) {
        t.resized = true;  // answered after the stop, or never
        return;
    }
    if (!fits(t)) {
        if (!t.too_small) {
            become_too_small(t, r);
        } else {
            int place = follow_notice(t, was, r);
            write_notice(t, place > 0 ? place : 1);
        }
        return;
    }
    // The cursor stands at the notice's start, or at the model's cursor.
    long anchor = t.too_small ? t.first_unshown : t.scrolls + t.model_row;
    int row = 0;
    if (t.too_small) {
        row = follow_notice(t, was, r);
    } else if (r > 0) {
        rows_moved(t, r - (t.model_row + t.off));  // the shell's rows with it
        row = r;
    }
    if (row == 0) {  // the terminal does not say: where it was
        t.at_column = t.at_row = 0;
        row = t.too_small ? 1 : std::clamp(t.model_row + t.off, 1, t.height);
    }
    t.too_small = false;
    redraw_exactly(t, row, anchor);
    place_cursor(t);
    write_out(t);
}

void take_stops(State& t) {
    while (t.stop_asked || t.stop_typed) suspend(t);
    if (t.resumed) take_again(t);
}

}  // namespace terminal
