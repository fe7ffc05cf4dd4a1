// The two keyboard routines of the walkthrough: the prompted entry of a
// bounded whole number and the pause on the bottom row.
#include <string>

#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/number_text.hpp"
#include "common/numbers/whole.hpp"
#include "mulwalk/walkthrough.hpp"

namespace mulwalk {

// 25 blanks centre the message on the bottom row; the trailing blank keeps
// the waiting cursor off the last dot.
const std::string_view pause_text = "                         Press any key to continue ... ";

namespace {

// Where the answers are given in advance a refused one cannot be asked for
// again: the run ends with exit code 2, naming the question and its bounds.
[[noreturn]] void refuse(std::string_view prompt, std::string_view hint) {
    while (!prompt.empty() && prompt.front() == ' ') prompt.remove_prefix(1);
    while (!prompt.empty() && prompt.back() == ' ') prompt.remove_suffix(1);
    std::string bounds = hint.empty() ? "" : " " + std::string(hint);
    while (!bounds.empty() && bounds.back() == ' ') bounds.pop_back();
    // Short enough for 80 columns with the longest bounds (d = 9).
    throw ProgramEnd{2,
                     {},
                     "refused at \"" + std::string(prompt) + "\": a whole number" + bounds + " is needed",
                     {Outcome::Kind::refused}};
}

}  // namespace

Whole enter_bounded(int column, int row, std::string prompt, std::string hint, Whole lo, Whole hi) {
    go_to(column, row);
    clear_to_line_end();
    mark(MarkKind::question_begin, prompt);
    write_prose(prompt);
    const int answer_column = cursor_column();
    if (!hint.empty()) {
        mark(MarkKind::hint, hint);
        end_line();
        clear_to_line_end();
        write_prose(hint);
        go_to(answer_column, cursor_row() - 1);
    }
    Work answer;
    bool accepted = false;
    while (!accepted) {
        // The Enter that ends the answer leaves the cursor a row lower, so
        // every movement below is relative to where it now stands.
        answer = read_number();
        accepted = fractional_part(answer) == 0 && answer <= hi && answer >= lo;
        if (!accepted) {
            if (!can_ask_again()) refuse(prose_on_screen(prompt), prose_on_screen(hint));
            // Erase the rejected answer silently and wait after the prompt.
            go_to(answer_column, cursor_row() - 1);
            clear_to_line_end();
        }
    }
    clear_to_line_end();  // the hint, after an ordinary answer
    mark(MarkKind::question_end);
    return answer;
}

void pause_line() {
    const int x = cursor_column();
    int y = cursor_row();
    if (y == screen_rows) {
        // The pause needs the bottom row: move the text up out of its way.
        end_line();
        y = screen_rows - 1;
    }
    mark(MarkKind::pause_begin);
    go_to(1, screen_rows);
    clear_to_line_end();
    write_text(pause_text);
    // An extended key arrives as 0 and its scan code; take both, so that the
    // scan code does not end the next pause as well.
    if (read_key() == key::extended) read_key();
    go_to(1, screen_rows);
    clear_to_line_end();
    go_to(x, y);
    mark(MarkKind::pause_end);
}

}  // namespace mulwalk
