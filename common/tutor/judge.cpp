// What both tutors keep and mark (each verdict, the count), print mode's
// judge, and print mode's text of the verdicts. Nothing here reads a key or
// writes on the screen, so no end of the program passes through it.
#include <algorithm>
#include <optional>
#include <utility>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/numbers/number_text.hpp"
#include "common/tutor/text.hpp"
#include "common/tutor/tutor.hpp"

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

// The mark's text of a verdict (common/console/marks.hpp).
std::string verdict_text(const Judged& judged) {
    // Four tab-separated fields: kind, prompt, answers, what was said. A newline parts the items
    // within the last two, so a second try reads "5\n7" in the third. Typed answers can't break
    // this layout, because as_typed has already replaced their control characters.
    std::string text = kind_name(judged.kind);
    text += '\t';
    text += judged.prompt;
    text += '\t';
    for (std::size_t i = 0; i < judged.given.size(); ++i) text += (i > 0 ? "\n" : "") + judged.given[i];
    text += '\t';
    for (std::size_t i = 0; i < judged.says.size(); ++i) text += (i > 0 ? "\n" : "") + judged.says[i];
    return text;
}

}  // namespace

// The casts to unsigned char matter: where char is signed, the bytes of a UTF-8 character would
// compare as negative and be trimmed or replaced. A tab inside the text survives the trimming and
// becomes '?', so " 1\t2 " gives "1?2".
std::string as_typed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7f') c = '?';
    return out;
}

// Fills each row greedily, word by word. The width must be at least 1, or the cutting loop below
// would never shorten the row.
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
        // Counts characters, not bytes, plus the joining blank. At width 10, "abcde" and "fghi"
        // need 5 + 1 + 4 = 10 and share a row; "fghij" would need 11 and starts the next.
        const std::size_t needed = utf8_characters(row) + (row.empty() ? 0 : 1) + utf8_characters(word);
        if (!row.empty() && needed > width) rows.push_back(std::move(row)), row.clear();
        if (!row.empty()) row += ' ';
        row += word;
        // Only a word longer than a whole row gets here, alone in its row. Stepping with next_utf8
        // keeps a cut from splitting a character. At width 4, "abcdefghij" gives "abcd" and
        // "efgh", and "ij" stays open for the next word.
        while (utf8_characters(row) > width) {
            std::size_t cut = 0;
            for (std::size_t n = 0; n < width; ++n) next_utf8(row, cut);
            rows.push_back(row.substr(0, cut));
            row.erase(0, cut);
        }
        at = end + 1;
    }
    // Empty text still gives one empty row.
    if (!row.empty() || rows.empty()) rows.push_back(std::move(row));
    return rows;
}

Answer read_answer(std::string_view text, const Derived& value) {
    bool blank = false;
    const std::optional<Work> answer = number_in(text, &blank);
    // Tested first, so that a blank answer is never reported as a failed number.
    if (blank) return Answer::blank;
    if (!answer) return Answer::not_a_number;
    if (fractional_part(*answer) != 0) return Answer::not_whole;
    return *answer == value.value || *answer == value.also ? Answer::right : Answer::wrong;
}

std::string it_is(std::string_view value) { return "It is $" + std::string(value) + "$."; }

std::string Tutor::tally() const {
    return "You found " + std::to_string(found_) + " of " + std::to_string(asked()) +
           " values at the first try.";
}

void Tutor::finish() { mark(MarkKind::tally, tally()); }

void Tutor::record(Judged judged) {
    if (judged.kind == Judged::Kind::right) ++found_;
    // The mark has to be made before the move below empties the verdict. Only a right first answer
    // has raised the count; Kind::second does not.
    mark(MarkKind::verdict, verdict_text(judged));
    judged_.push_back(std::move(judged));
}

// Each call takes the next of the values given beforehand, so they must stand in the order of the
// questions. There is no second try: anything but a right answer is told the rule and then the
// value.
void Judge::ask(const Derived& value) {
    const std::string rule = rule_text(value);
    Judged judged{Judged::Kind::missing, prompt_text(value), whole_to_text(value.value), {}, {}};
    std::string_view given = next_ < values_.size() ? std::string_view(values_[next_]) : std::string_view();
    // A blank entry uses up its place too, so later answers stay with their questions.
    if (next_ < values_.size()) ++next_;
    const Answer answer = read_answer(given, value);
    if (answer != Answer::blank) judged.given.push_back(as_typed(given));
    switch (answer) {
    case Answer::blank: judged.says.push_back("Not given: " + rule); break;
    case Answer::not_a_number:
    case Answer::not_whole:
        judged.kind = Judged::Kind::not_a_number;
        judged.says.push_back((answer == Answer::not_whole ? "Not a whole number: " : "Not a number: ") +
                              rule);
        break;
    case Answer::right:
        judged.kind = Judged::Kind::right;
        judged.says.emplace_back("Right.");
        break;
    case Answer::wrong:
        judged.kind = Judged::Kind::wrong;
        judged.says.push_back(std::string(not_quite) + rule);
        break;
    }
    if (judged.kind != Judged::Kind::right) judged.says.push_back(it_is(judged.value));
    record(std::move(judged));
}

// Capping next_ at the size keeps the unsigned subtraction from wrapping.
int Judge::unused() const { return static_cast<int>(values_.size() - std::min(next_, values_.size())); }

std::string judged_text(const Tutor& tutor) {
    constexpr std::size_t width = 80, indent = 4;
    std::string text = "\nYour values\n\n";
    for (const Judged& judged : tutor.judged()) {
        // The question and the answers, what is said beside them where it
        // fits, and the rest on lines of their own, indented.
        std::string line = prose_on_screen(judged.prompt);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        for (std::size_t i = 0; i < judged.given.size(); ++i) line += (i > 0 ? ", " : " ") + judged.given[i];
        // Only the first remark may stand beside the answers, after a gap of three. With a line of
        // 30 characters, a remark of 47 just fits in 80; one of 48 goes below.
        bool beside = true;
        for (const std::string& said : judged.says) {
            const std::string shown = prose_on_screen(said);
            if (beside && utf8_characters(line) + 3 + utf8_characters(shown) <= width) {
                line += "   " + shown;
                beside = false;
                continue;
            }
            beside = false;
            text += line + "\n";
            line.clear();
            // The newest row waits in line, and the next remark or the end of the verdict writes
            // it out. The check for an empty line avoids a blank row before the first.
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
