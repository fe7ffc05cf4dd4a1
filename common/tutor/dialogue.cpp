// The dialogue's tutor at the console, and the run of a body with a tutor
// asking: what meets the keyboard and the screen, and so every end of the
// program that passes on up.
#include <algorithm>
#include <utility>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/number_text.hpp"
#include "common/tutor/text.hpp"
#include "common/tutor/tutor.hpp"

namespace tutor {

namespace {

// A line read at the keyboard (code page 437 codes, then 13 and 10) as UTF-8.
std::string line_as_utf8(std::string_view cells) {
    if (cells.ends_with("\r\n")) cells.remove_suffix(2);
    std::string text;
    for (char c : cells) append_utf8(text, cp437_to_unicode(static_cast<unsigned char>(c)));
    return text;
}

// The tutor's turn at the console: what it writes is aside, until the turn
// ends, however it ends.
struct Turn {
    Turn() { console::begin_aside(); }
    ~Turn() { console::end_aside(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
};

// The rows of what is said, from `row` on: two, each written whole or blanked.
constexpr int said_rows = 2;
void say_at(int row, std::string_view said) {
    const std::vector<std::string> rows = rows_of(prose_on_screen(said), screen_columns);
    for (int i = 0; i < said_rows; ++i) {
        go_to(1, row + i);
        clear_to_line_end();
        if (!said.empty() && i < static_cast<int>(rows.size())) write_text(rows[static_cast<std::size_t>(i)]);
    }
}

}  // namespace

void Dialogue::ask(const Derived& value) {
    const std::string rule = rule_text(value);
    Judged judged{Judged::Kind::wrong, prompt_text(value), whole_to_text(value.value), {}, {}};
    const int x = cursor_column();
    int y = cursor_row();
    console::erase_aside();  // the last value's rows
    int lowest = std::max(y, console::last_used_row());
    {
        Turn turn;
        mark(MarkKind::step_begin, judged.prompt);
        // The question on the row below the trace and what is said of it on
        // the two below that: the screen moves up to make room at the bottom.
        for (; lowest > screen_rows - 1 - said_rows; --lowest, --y) {
            go_to(1, screen_rows);
            end_line();
        }
        const int question = lowest + 1;
        const std::string prompt = prose_on_screen(judged.prompt);
        std::string said = std::exchange(shown_, {});  // the last value's "It is V."
        for (;;) {
            say_at(question + 1, said);
            go_to(1, question);
            clear_to_line_end();
            write_text(prompt);
            const std::string line = read_line();
            const Answer answer = read_answer(line, value);
            if (answer == Answer::blank) continue;  // no answer, as at the programs' own questions
            if (answer == Answer::not_a_number || answer == Answer::not_whole) {
                // No try: said, and asked again.
                said = answer == Answer::not_whole ? "That is not a whole number." : "That is not a number.";
                mark(MarkKind::step_feedback, said);
                continue;
            }
            judged.given.push_back(as_typed(line_as_utf8(line)));
            if (answer == Answer::right) {
                judged.kind = judged.given.size() == 1 ? Judged::Kind::right : Judged::Kind::second;
                judged.says.emplace_back("Right.");
                break;
            }
            if (judged.given.size() == 1) {
                said = std::string(not_quite) + rule;
                judged.says.push_back(said);
                mark(MarkKind::step_feedback, said);
                continue;
            }
            shown_ = it_is(judged.value);
            judged.says.push_back(shown_);
            break;
        }
        console::erase_aside();
        if (!shown_.empty()) say_at(question + 1, shown_);
        go_to(x, y);
    }
    record(std::move(judged));
}

void Dialogue::finish() {
    Tutor::finish();
    console::erase_aside();
    {
        Turn turn;
        if (cursor_column() != 1) end_line();
        // The last value's "It is V.", which the end would take out of view, stays.
        if (!shown_.empty()) {
            write_text(prose_on_screen(shown_));
            end_line();
        }
        write_text(tally());
        end_line();
    }
    console::keep_aside();  // the count stays, below the run
}

void run(Tutor& tutor, const std::function<void()>& body) {
    struct Asking {
        explicit Asking(Tutor& t) { set_asker(&t); }
        ~Asking() { set_asker(nullptr); }
        Asking(const Asking&) = delete;
        Asking& operator=(const Asking&) = delete;
    };
    try {
        Asking asking(tutor);
        body();
    } catch (const ProgramEnd& end) {
        // After the result or a stop; a break or a run-time error ends it all.
        if (end.code == 0) tutor.finish();
        throw;
    }
    tutor.finish();
}

}  // namespace tutor
