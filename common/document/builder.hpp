// The document of a run, built once from the marks of the program
// (common/console/marks.hpp) as it runs: a sink of marks beside the display.
//
// Each mark has one meaning here, nothing is read back from the text: a
// formula is what write_prose put between $ signs (and a value outside one
// is a formula of its own); a question is its marks with the line read last
// as its answer; steps and the table of passes are their marks' lines, cell
// by cell; a line holding nothing ends a paragraph; a clear starts a
// section; a pause is left out. A tutor's verdicts (common/tutor/) follow
// the block their values were written in, as a block of their own; its
// count at the end is a paragraph after the conclusion.
//
// For a page that shows the run as it goes: take_new_blocks() gives the
// blocks completed since the last call (a question once it is answered) and
// take_new_problem() the problem once it is stated; waiting() says what the
// run waits for now, and draft() the blocks still being written (for a
// tutor's question, which stands in the middle of one).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/console/marks.hpp"
#include "common/document/document.hpp"

namespace document {

class Builder final : public MarkSink {
public:
    // `program`: the name the title starts with.
    explicit Builder(std::string_view program);

    void mark(const Mark& mark) override;
    void ended(const ProgramEnd& end) override;

    // The document so far; whole once the run has ended.
    const Document& document() const { return document_; }
    // The document, moved out (the builder is done with it), for a run
    // that keeps it: a sheet's.
    Document take_document() { return std::move(document_); }
    bool finished() const { return finished_; }
    // Formulas a line end closed because the program left them open (none
    // in a program that closes each of its own).
    int formulas_left_open() const { return formulas_left_open_; }

    // Blocks completed since the last call: (section, block) indices into document().
    std::vector<std::pair<std::size_t, std::size_t>> take_new_blocks();
    // The problem, once, when it has been stated since the last call (else null).
    const Paragraph* take_new_problem();

    struct Waiting {
        // step: a tutor's question for a value of the run
        enum class For { nothing, question, pause, step } what = For::nothing;
        // of the question, as the screen shows them; of a step, its hint is
        // what the tutor said of the answer before
        std::string prompt, hint;
    };
    Waiting waiting() const;

    // The blocks as they would stand were the run to end now: the one being
    // written, and the verdicts of its values so far.
    std::vector<Block> draft() const;

private:
    enum class In { nothing, paragraph, steps, table, conclusion };

    Document document_;
    std::vector<std::string> answers_;  // for the title
    std::string program_;
    In block_ = In::nothing;

    // The line being written: its pieces, or for steps and the table its text.
    Line line_;
    bool in_formula_ = false;
    std::string formula_;           // the open formula's text so far
    std::string cells_;             // a line of steps: its text, step_align as '\1'
    std::vector<std::string> row_;  // a line of the table: its values
    std::vector<Line> lines_;       // of the paragraph or the conclusion
    std::vector<std::string> steps_lines_;
    Passes passes_;
    std::string report_;

    bool in_value_ = false, in_exponent_ = false, in_pause_ = false, in_question_ = false;
    std::string value_;
    std::string prompt_, hint_, answer_;
    bool answered_ = false;          // a line was read for the open question
    std::vector<Verdict> verdicts_;  // of the block being written
    bool in_step_ = false;           // a tutor asks for a value
    std::string step_prompt_, step_said_;
    int formulas_left_open_ = 0;
    bool finished_ = false;
    bool problem_new_ = false;
    std::size_t taken_section_ = 0, taken_block_ = 0;

    void add_text(std::string_view text);
    void add_value(std::string_view value);
    void close_formula();
    void end_of_line();
    void flush();
    void emit(Block block);
    void finish_block();
    void finish_question();
};

// The title of a run: the program's name and the answers it read, each as
// the screen echoed it, valid UTF-8, cut past 64 characters with "…", and
// any control or bidirectional formatting character shown as <U+XXXX>.
std::string title_of(std::string_view program, const std::vector<std::string>& answers);

// Text as a title shows it (an answer in title_of, a sheet's --title): valid
// UTF-8, control and bidirectional formatting characters as <U+XXXX>, cut
// past `bound` characters with "…".
std::string shown_title(std::string_view text, int bound);

}  // namespace document
