#include "common/tutor/tutor.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/ends/program_end.hpp"
#include "common/numbers/number_text.hpp"

namespace tutor {

namespace {

const char* kind_name(Judged::Kind kind) {
    switch (kind) {
    case Judged::Kind::right: return "right";
    case Judged::Kind::second: return "second";
    case Judged::Kind::wrong: return "wrong";
    case Judged::Kind::missing: return "missing";
    case Judged::Kind::not_a_number: return "not-a-number";
    }
    return "wrong";
}

// An answer as the verdict repeats it: what was typed, without the blanks
// around it, each control character (which a mark's fields use) as '?'.
std::string as_typed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
    return out;
}

// A line read at the keyboard (code page 437 codes, then 13 and 10) as UTF-8.
std::string line_as_utf8(std::string_view cells) {
    if (cells.ends_with("\r\n")) cells.remove_suffix(2);
    std::string text;
    for (char c : cells) append_utf8(text, cp437_to_unicode(static_cast<unsigned char>(c)));
    return text;
}

// The mark's text of a verdict (common/console/marks.hpp).
std::string verdict_text(const Judged& judged) {
    std::string text = kind_name(judged.kind);
    text += '\t';
    text += judged.prompt;
    text += '\t';
    for (std::size_t i = 0; i < judged.given.size(); ++i) text += (i > 0 ? "\n" : "") + judged.given[i];
    text += '\t';
    for (std::size_t i = 0; i < judged.says.size(); ++i) text += (i > 0 ? "\n" : "") + judged.says[i];
    return text;
}

std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Text in rows of at most `width` characters, broken at blanks (a word
// longer than a row is cut).
std::vector<std::string> rows_of(std::string_view text, std::size_t width) {
    std::vector<std::string> rows;
    std::string row;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        // "(mod p)" is one word: a row never ends with its "(mod".
        if (end != std::string_view::npos && text.substr(at, end - at).ends_with("(mod"))
            end = text.find(' ', end + 1);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        const std::size_t needed = characters(row) + (row.empty() ? 0 : 1) + characters(word);
        if (!row.empty() && needed > width) rows.push_back(std::move(row)), row.clear();
        if (!row.empty()) row += ' ';
        row += word;
        while (characters(row) > width) {
            std::size_t cut = 0;
            for (std::size_t n = 0; n < width; ++n) next_utf8(row, cut);
            rows.push_back(row.substr(0, cut));
            row.erase(0, cut);
        }
        at = end + 1;
    }
    if (!row.empty() || rows.empty()) rows.push_back(std::move(row));
    return rows;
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

std::string it_is(std::string_view value) { return "It is $" + std::string(value) + "$."; }

}  // namespace

std::string Tutor::tally() const {
    return "You found " + std::to_string(found_) + " of " + std::to_string(asked()) +
           " values at the first try.";
}

void Tutor::finish() { mark(MarkKind::tally, tally()); }

void Tutor::record(Judged judged) {
    if (judged.kind == Judged::Kind::right) ++found_;
    mark(MarkKind::verdict, verdict_text(judged));
    judged_.push_back(std::move(judged));
}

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
            bool blank = false;
            const std::optional<Work> answer = number_in(line, &blank);
            if (blank) continue;  // no answer, as at the programs' own questions
            if (!answer || fractional_part(*answer) != 0) {
                // No try: said, and asked again.
                said = answer ? "That is not a whole number." : "That is not a number.";
                mark(MarkKind::step_feedback, said);
                continue;
            }
            judged.given.push_back(as_typed(line_as_utf8(line)));
            if (*answer == value.value || *answer == value.also) {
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

void Judge::ask(const Derived& value) {
    const std::string rule = rule_text(value);
    Judged judged{Judged::Kind::missing, prompt_text(value), whole_to_text(value.value), {}, {}};
    std::string_view given = next_ < values_.size() ? std::string_view(values_[next_]) : std::string_view();
    if (next_ < values_.size()) ++next_;
    bool blank = true;
    const std::optional<Work> answer = number_in(given, &blank);
    if (!blank) judged.given.push_back(as_typed(given));
    if (blank) {
        judged.says.push_back("Not given: " + rule);
    } else if (!answer || fractional_part(*answer) != 0) {
        judged.kind = Judged::Kind::not_a_number;
        judged.says.push_back((answer ? "Not a whole number: " : "Not a number: ") + rule);
    } else if (*answer == value.value || *answer == value.also) {
        judged.kind = Judged::Kind::right;
        judged.says.emplace_back("Right.");
    } else {
        judged.kind = Judged::Kind::wrong;
        judged.says.push_back(std::string(not_quite) + rule);
    }
    if (judged.kind != Judged::Kind::right) judged.says.push_back(it_is(judged.value));
    record(std::move(judged));
}

int Judge::unused() const { return static_cast<int>(values_.size() - std::min(next_, values_.size())); }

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

std::string judged_text(const Tutor& tutor) {
    constexpr std::size_t width = 80, indent = 4;
    std::string text = "\nYour values\n\n";
    for (const Judged& judged : tutor.judged()) {
        // The question and the answers, what is said beside them where it
        // fits, and the rest on lines of their own, indented.
        std::string line = prose_on_screen(judged.prompt);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        for (std::size_t i = 0; i < judged.given.size(); ++i) line += (i > 0 ? ", " : " ") + judged.given[i];
        bool beside = true;
        for (const std::string& said : judged.says) {
            const std::string shown = prose_on_screen(said);
            if (beside && characters(line) + 3 + characters(shown) <= width) {
                line += "   " + shown;
                beside = false;
                continue;
            }
            beside = false;
            text += line + "\n";
            line.clear();
            for (const std::string& row : rows_of(shown, width - indent)) {
                if (!line.empty()) text += line + "\n";
                line = std::string(indent, ' ') + row;
            }
        }
        text += line + "\n";
    }
    text += "\n" + tutor.tally() + "\n";
    // The glyphs as the screens write them (ASCII stand-ins outside UTF-8).
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = next_utf8(text, at);
        const int code = c == not_a_character ? -1 : unicode_to_cp437(c);
        if (code < 0)
            out += '?';
        else if (code == '\n')
            out += '\n';
        else
            append_cell_text(out, static_cast<unsigned char>(code));
    }
    return out;
}

}  // namespace tutor
