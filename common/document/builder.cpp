/*
 * Turns a stream of marks into a document: sections holding blocks such as paragraphs, steps,
 * tables, questions and verdicts. mark() gathers text and values into a pending line (or, by the
 * open block, step cells or a table row); end_of_line() moves that into the open block, and
 * finish_block() emits the block into the last section. Marks that open a block first flush the
 * pending line and finish the block before it, in that order, or the line would land in the wrong
 * block. ended() closes what is open, after which marks are ignored. take_new_blocks(), draft()
 * and waiting() let a caller follow the document while it grows.
 */
#include "common/document/builder.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"

namespace document {

namespace {

// Stands in cells_ for a step_align mark until step_rows splits the line there; end_of_line counts
// it as blank.
constexpr char align_mark = '\1';

// The result is a view into the caller's text, so it must not outlive it. Text of blanks alone
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Drops the blanks at both ends of a line; whether anything is left.
bool trim(Line& line) {
    // Only prose is trimmed: a formula at either end stays as it is.
    if (!line.empty() && std::holds_alternative<Prose>(line.front())) {
        std::string& text = std::get<Prose>(line.front()).text;
        // In prose of blanks alone the search gives npos, which min turns into the whole length,
        // so all of it goes and the piece with it.
        text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
        if (text.empty()) line.erase(line.begin());
    }
    if (!line.empty() && std::holds_alternative<Prose>(line.back())) {
        std::string& text = std::get<Prose>(line.back()).text;
        // Here npos + 1 wraps to 0, so blanks alone are erased from the start.
        text.erase(text.find_last_not_of(' ') + 1);
        if (text.empty()) line.pop_back();
    }
    return !line.empty();
}

Line pieces_of(std::string_view text) {
    Line line;
    append_pieces(text, line);
    trim(line);
    return line;
}

// The cells of lined-up lines: a column starts at each step_align and after
// a run of two blanks or more; a line whose remembered column stands left
// of the others' gets empty cells before it, so that the column lines up.
std::vector<std::vector<Formula>> step_rows(const std::vector<std::string>& lines) {
    // For example "x = 2  y" gives the cells "x = 2" and "y": single blanks stay inside a cell,
    // and the run of two ends it.
    auto blank = [](std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; };
    std::vector<std::vector<Formula>> rows;
    std::vector<std::size_t> aligned_at;  // the cell the remembered column starts, or 0
    std::size_t widest = 0;
    std::vector<std::string_view> cells;
    for (const std::string_view line : lines) {
        cells.clear();
        std::size_t aligned = 0, from = 0;  // the cell being read starts at `from`
        bool started = false;               // blanks before anything are no column
        for (std::size_t at = 0; at < line.size();) {
            if (line[at] == align_mark) {
                const std::string_view cell = line.substr(from, at - from);
                // A mark before anything else makes an empty first cell, so that `aligned` is at
                // least 1 and 0 can mean a line without a mark. Later a blank cell is dropped, as
                // a run of blanks before the mark has already ended the column.
                if (!started || !blank(cell)) cells.push_back(cell);
                // With several marks in a line the last one counts.
                aligned = cells.size();
                started = true;
                from = ++at;
            } else if (line[at] == ' ') {
                const std::size_t end = std::min(line.find_first_not_of(' ', at), line.size());
                if (!started) {
                    from = end;
                } else if (end - at >= 2) {
                    const std::string_view cell = line.substr(from, at - from);
                    if (!blank(cell)) cells.push_back(cell);
                    from = end;
                }
                at = end;
            } else {
                started = true;
                ++at;
            }
        }
        // What follows the last break is a cell too. Trailing blank cells go, but one cell is
        // kept. Only the first and this last can be blank, so the cells before the mark stay and
        // the insertion below falls within the row.
        cells.push_back(line.substr(from));
        while (cells.size() > 1 && blank(cells.back())) cells.pop_back();
        std::vector<Formula>& row = rows.emplace_back(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) append_atoms(cells[c], row[c].atoms);
        aligned_at.push_back(aligned);
        widest = std::max(widest, aligned);
    }
    // With one row marked after 1 cell and another after 2, widest is 2: the first row gets one
    // empty formula at index 1, and both marked columns start at index 2. Rows without a mark are
    // left alone.
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (aligned_at[r] > 0 && aligned_at[r] < widest)
            rows[r].insert(rows[r].begin() + static_cast<std::ptrdiff_t>(aligned_at[r]),
                           widest - aligned_at[r], Formula{});
    return rows;
}

// Shown in a title as it stands: no control, no bidirectional formatting.
bool shown_as_is(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
    if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
        (c >= 0x2066 && c <= 0x2069))
        return false;
    // U+FEFF has no visible shape, so it is spelled out as a code as well.
    return c != not_a_character && c != 0xFEFF;
}

// A name not listed, an empty one included, counts as wrong.
Verdict::Kind verdict_kind(std::string_view name) {
    if (name == "right") return Verdict::Kind::right;
    if (name == "second") return Verdict::Kind::second;
    if (name == "missing") return Verdict::Kind::missing;
    if (name == "not-a-number") return Verdict::Kind::not_a_number;
    return Verdict::Kind::wrong;
}

// The items of a field of a verdict's mark, apart by line feeds.
std::vector<std::string_view> items(std::string_view field) {
    // An empty item between two line feeds is kept, but a line feed at the end adds none:
    // "a\n\nb\n" gives "a", "" and "b". An empty field has no items.
    std::vector<std::string_view> out;
    while (!field.empty()) {
        const std::size_t end = std::min(field.find('\n'), field.size());
        out.push_back(field.substr(0, end));
        field.remove_prefix(std::min(end + 1, field.size()));
    }
    return out;
}

// A verdict as its mark carries it (common/console/marks.hpp).
Verdict verdict_of(std::string_view text) {
    // The fields are the kind, the prompt, the values given and what was said of them, in that
    // order, apart by tabs. Those missing at the end stay empty, and anything past a fourth tab is
    // dropped.
    std::string_view fields[4];
    for (std::string_view& field : fields) {
        const std::size_t tab = std::min(text.find('\t'), text.size());
        field = text.substr(0, tab);
        text.remove_prefix(std::min(tab + 1, text.size()));
    }
    Verdict verdict;
    verdict.kind = verdict_kind(fields[0]);
    verdict.prompt = pieces_of(fields[1]);
    for (std::string_view given : items(fields[2])) verdict.given.emplace_back(given);
    for (std::string_view said : items(fields[3])) verdict.says.push_back(pieces_of(said));
    return verdict;
}

}  // namespace

// The bound counts characters of the text, not of the result: one written as a code counts once,
// however long the code is.
std::string shown_title(std::string_view text, int bound) {
    std::string title;
    int shown = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Tested only while text remains, so text of exactly `bound` characters gets no ellipsis:
        // with a bound of 3, "abc" stays and "abcd" becomes "abc…".
        if (shown == bound) {
            title += "…";
            break;
        }
        char32_t c = next_utf8(text, at);
        if (shown_as_is(c)) {
            append_utf8(title, c);
        } else {
            // Even eight hex digits make 12 characters and the closing null, which fits. A line
            // feed shows as <U+000A>.
            char code[16];
            std::snprintf(code, sizeof code, "<U+%04X>", c == not_a_character ? 0xFFFDu : unsigned(c));
            title += code;
        }
        ++shown;
    }
    return title;
}

std::string title_of(std::string_view program, const std::vector<std::string>& answers) {
    constexpr int bound = 64;  // characters of an answer shown, as many as count
    std::string title(program);
    for (const std::string& answer : answers) title += ' ' + shown_title(answer, bound);
    return title;
}

// The first section must exist from the start, since emit() and draft() use the last one without
// looking.
Builder::Builder(std::string_view program) : program_(program) {
    document_.sections.emplace_back();
    document_.title = title_of(program_, answers_);
}

void Builder::add_text(std::string_view text) {
    switch (block_) {
    case In::table: return;  // the header's text: the labels came with the mark
    case In::steps: cells_ += text; return;
    case In::nothing:
    case In::paragraph:
    case In::conclusion: break;
    }
    if (in_formula_) {
        // A formula's text is kept raw until it closes, so that it is parsed as a whole and not in
        // fragments.
        formula_ += text;
    } else if (!line_.empty() && std::holds_alternative<Prose>(line_.back())) {
        // Text arriving in several marks joins into one piece of prose.
        std::get<Prose>(line_.back()).text += text;
    } else {
        line_.emplace_back(Prose{std::string(text)});
    }
}

// A raised value is written as text for the formula parser: an exponent of 2 becomes "^(2)". In a
// table raised values are left out, as each value there makes a cell of its own.
void Builder::add_value(std::string_view value) {
    auto raised = [&] { return "^(" + std::string(value) + ")"; };
    switch (block_) {
    case In::table:
        if (!in_exponent_) row_.emplace_back(value);
        return;
    case In::steps: cells_ += in_exponent_ ? raised() : std::string(value); return;
    case In::nothing:
    case In::paragraph:
    case In::conclusion: break;
    }
    if (in_formula_) {
        formula_ += in_exponent_ ? raised() : std::string(value);
    } else if (in_exponent_) {
        // Raised over the formula just written, or over nothing.
        if (line_.empty() || !std::holds_alternative<Formula>(line_.back())) line_.emplace_back(Formula{});
        // Joining the atoms to the formula before keeps base and exponent together: a value x and
        // then a raised 2 make one formula, not two.
        append_atoms(raised(), std::get<Formula>(line_.back()).atoms);
    } else {
        // A value outside a formula is a formula of its own.
        Formula f;
        append_atoms(value, f.atoms);
        line_.emplace_back(std::move(f));
    }
}

// A formula that yields no atoms leaves nothing in the line.
void Builder::close_formula() {
    in_formula_ = false;
    Formula f;
    append_atoms(formula_, f.atoms);
    formula_.clear();
    if (!f.atoms.empty()) line_.emplace_back(std::move(f));
}

void Builder::end_of_line() {
    if (in_formula_) {
        // A formula never runs on into the next line; one still open is closed here and counted.
        ++formulas_left_open_;
        close_formula();
    }
    switch (block_) {
    case In::table:
        // A line without values adds no row. The clear below is needed because a moved-from vector
        // has no promised content.
        if (!row_.empty()) passes_.rows.push_back(std::move(row_));
        row_.clear();
        return;
    case In::steps:
        // A line of blanks and align marks alone is no step.
        if (cells_.find_first_not_of(std::string(" ") + align_mark) != std::string::npos)
            steps_lines_.push_back(std::move(cells_));
        cells_.clear();
        return;
    case In::nothing:
    case In::paragraph:
    case In::conclusion: break;
    }
    // Within a conclusion an empty line is skipped and the block stays open.
    if (!trim(line_)) {
        // A line holding nothing ends a paragraph.
        if (block_ == In::paragraph) finish_block();
        return;
    }
    // The first line with content outside any block opens a paragraph.
    if (block_ == In::nothing) block_ = In::paragraph;
    lines_.push_back(std::move(line_));
    line_.clear();
}

void Builder::flush() {
    // Without this test, having nothing pending would pass for an empty line and close an open
    // paragraph.
    if (in_formula_ || !line_.empty() || !cells_.empty() || !row_.empty()) end_of_line();
}

void Builder::emit(Block block) { document_.sections.back().blocks.push_back(std::move(block)); }

void Builder::finish_block() {
    const In block = block_;
    // Reset first, so that whatever is emitted below, the builder is left between blocks.
    block_ = In::nothing;
    switch (block) {
    case In::nothing: break;
    case In::paragraph:
        if (!lines_.empty()) emit(Paragraph{std::move(lines_)});
        break;
    case In::conclusion:
        // A report alone is enough for a conclusion, even with no lines.
        if (!lines_.empty() || !report_.empty()) emit(Conclusion{std::move(lines_), report_});
        break;
    case In::steps:
        if (!steps_lines_.empty()) emit(Steps{step_rows(steps_lines_)});
        steps_lines_.clear();
        break;
    case In::table: emit(std::move(passes_)); break;
    }
    lines_.clear();
    // This drops the labels too, so table_begin must fill them only after finish_block.
    passes_ = {};
    // The values judged, after the block they were written in.
    if (!verdicts_.empty()) emit(Verdicts{std::move(verdicts_)});
    verdicts_.clear();
}

// Emits the question with its answer and puts the answer into the title; question_end calls it,
// and ended() when the run stops within a question.
void Builder::finish_question() {
    in_question_ = false;
    if (!answered_) return;  // nothing read: no answer to show
    std::string answer(trimmed(answer_));
    emit(Question{pieces_of(prompt_), answer, pieces_of(hint_)});
    // Moved only after the question above has taken its copy.
    answers_.push_back(std::move(answer));
    document_.title = title_of(program_, answers_);
}

void Builder::mark(const Mark& mark) {
    if (finished_) return;
    // What is written during a pause or a question stays out of the document's running text; the
    // question keeps its prompt, hint and answer apart.
    const bool quiet = in_pause_ || in_question_;
    switch (mark.kind) {
    case Mark::Kind::text:
        // A value's text is gathered even while quiet; value_end then decides whether it is used.
        if (in_value_)
            value_ += mark.text;
        else if (!quiet)
            add_text(mark.text);
        break;
    case Mark::Kind::value_begin:
        in_value_ = true;
        value_.clear();
        break;
    case Mark::Kind::value_end:
        in_value_ = false;
        if (!quiet) add_value(trimmed(value_));
        break;
    case Mark::Kind::exponent_begin: in_exponent_ = true; break;
    case Mark::Kind::exponent_end: in_exponent_ = false; break;
    case Mark::Kind::formula:
        // One mark both opens and closes a formula. Steps and tables ignore it, as their cells are
        // parsed as formulas anyway.
        if (quiet || block_ == In::steps || block_ == In::table) break;
        if (in_formula_) {
            close_formula();
        } else {
            in_formula_ = true;
            formula_.clear();
        }
        break;
    case Mark::Kind::document_text:
        if (quiet) break;
        if (in_formula_) close_formula();  // its own $ signs say where its formulas are
        append_pieces(mark.text, line_);
        break;
    case Mark::Kind::problem:
        // A new problem replaces the one before and stands outside the sections.
        document_.problem.lines = {pieces_of(mark.text)};
        problem_new_ = true;
        break;
    case Mark::Kind::line_end:
        if (!quiet) end_of_line();
        break;
    case Mark::Kind::cleared:
        flush();
        finish_block();
        // A section without blocks is used again, so clearing twice in a row leaves no empty
        // section.
        if (!document_.sections.back().blocks.empty()) document_.sections.emplace_back();
        break;
    case Mark::Kind::line_read:
        if (in_question_) {
            // If several lines are read within one question, the last is the answer.
            answer_ = mark.text;
            answered_ = true;
        }
        break;
    case Mark::Kind::question_begin:
        flush();
        finish_block();
        in_question_ = true;
        answered_ = false;
        prompt_ = mark.text;
        hint_.clear();
        answer_.clear();
        break;
    case Mark::Kind::hint: hint_ = mark.text; break;
    case Mark::Kind::question_end: finish_question(); break;
    case Mark::Kind::table_begin: {
        flush();
        finish_block();
        block_ = In::table;
        std::string_view labels = mark.text;
        // Labels are split at tabs: "n\tx" gives two. The last takes the rest, and an empty text
        // still gives one empty label.
        for (;;) {
            const std::size_t tab = labels.find('\t');
            passes_.labels.emplace_back();
            append_atoms(labels.substr(0, tab), passes_.labels.back().atoms);
            if (tab == std::string_view::npos) break;
            labels.remove_prefix(tab + 1);
        }
        break;
    }
    case Mark::Kind::table_end:
    case Mark::Kind::steps_end:
        flush();
        finish_block();
        break;
    case Mark::Kind::steps_begin:
        flush();
        finish_block();
        block_ = In::steps;
        break;
    case Mark::Kind::step_align:
        if (!quiet && block_ == In::steps) cells_ += align_mark;
        break;
    case Mark::Kind::conclusion_begin:
        flush();
        finish_block();
        // No mark of its own ends a conclusion: it lasts until another mark finishes the block or
        // the run ends.
        block_ = In::conclusion;
        break;
    case Mark::Kind::pause_begin: in_pause_ = true; break;
    case Mark::Kind::pause_end: in_pause_ = false; break;
    case Mark::Kind::step_begin:
        in_step_ = true;
        step_prompt_ = mark.text;
        step_said_.clear();
        break;
    case Mark::Kind::step_feedback: step_said_ = mark.text; break;
    case Mark::Kind::verdict:
        in_step_ = false;
        // Held until the open block is finished, which emits the verdicts after it.
        verdicts_.push_back(verdict_of(mark.text));
        break;
    case Mark::Kind::tally:
        flush();
        finish_block();
        // Emitted directly as a finished paragraph, so text that follows starts a new one.
        emit(Paragraph{{pieces_of(mark.text)}});
        break;
    }
}

void Builder::ended(const ProgramEnd& end) {
    if (finished_) return;
    if (in_question_) finish_question();  // its answer ended the run
    in_pause_ = false;
    flush();
    if (!end.report.empty()) {
        // A conclusion already open takes the report in beside its lines; any other block is
        // finished first and the report gets a conclusion of its own.
        if (block_ != In::conclusion) {
            finish_block();
            block_ = In::conclusion;
        }
        report_ = end.report;
    }
    finish_block();
    document_.outcome = end.outcome;
    finished_ = true;
}

// Gives section and block indexes, each once. Blocks are only ever appended, so the indexes stay
// valid as the document grows, where pointers might not.
std::vector<std::pair<std::size_t, std::size_t>> Builder::take_new_blocks() {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    const std::vector<Section>& sections = document_.sections;
    for (; taken_section_ < sections.size(); ++taken_section_, taken_block_ = 0) {
        for (; taken_block_ < sections[taken_section_].blocks.size(); ++taken_block_)
            out.emplace_back(taken_section_, taken_block_);
        // The last section may still get blocks, so the place in it is kept: after two blocks are
        // taken, the next call starts at the third.
        if (taken_section_ + 1 == sections.size()) break;
    }
    return out;
}

// The pointer leads into the builder's own document, and the next problem overwrites what it
// shows. Of two problems between calls only the later is seen.
const Paragraph* Builder::take_new_problem() {
    if (!problem_new_) return nullptr;
    problem_new_ = false;
    return &document_.problem;
}

// A question goes before a pause, and a pause before a step, when more than one is open.
Builder::Waiting Builder::waiting() const {
    if (finished_) return {};
    if (in_question_) return {Waiting::For::question, prose_on_screen(prompt_), prose_on_screen(hint_)};
    if (in_pause_) return {Waiting::For::pause, {}, {}};
    if (in_step_) return {Waiting::For::step, prose_on_screen(step_prompt_), prose_on_screen(step_said_)};
    return {};
}

std::vector<Block> Builder::draft() const {
    // Flushing and finishing happen on a copy, so the open line, block and count of unclosed
    // formulas stay untouched here.
    Builder now = *this;
    now.flush();
    now.finish_block();
    const std::vector<Block>& blocks = now.document_.sections.back().blocks;
    // Finishing only appends to the last section, so what lies past this count is the draft: with
    // 3 blocks done, an open paragraph and a waiting verdict, the copy has 5 and the last 2 are
    // returned.
    const std::size_t done = document_.sections.back().blocks.size();
    return {blocks.begin() + static_cast<std::ptrdiff_t>(done), blocks.end()};
}

}  // namespace document
