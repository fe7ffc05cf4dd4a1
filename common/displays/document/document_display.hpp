// The run as a document: Markdown (CommonMark with $...$ mathematics, as
// pandoc and GitHub read it), HTML (one standalone HTML5 file, MathML for the
// mathematics, no script) or LaTeX (amsmath only). Built from what the
// programs mark (common/console/display.hpp, Mark), not from the cells: a
// question with its answer, lines of prose and mathematics (a raised exponent
// a superscript), lined-up steps, the table of the passes, the conclusion (a
// stop, the result or a run-time error); a clear of the screen starts a new
// section; pauses are left out.
//
// It shows no screen and reads no key: it goes beside the display that does
// (BothDisplays, second), as print mode puts it beside the plain display.
//
// For a page that shows the run live as it goes: take_fragments() hands out
// the blocks completed since the last call, each with its section (0, 1, ...;
// a new number is a new section), and waiting() says what the run waits for
// now: a question (its prompt and hint; the question's block comes once it is
// answered) or a pause. The marks also carry each line read, with its text.
//
// For a sheet of several worked examples: body() without the standalone
// wrapper, and document_opening() / document_closing() to wrap bodies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/display.hpp"

enum class DocumentFormat { markdown, html, latex };

// What opens and closes a standalone document of the format around bodies:
// the HTML head with its style sheet, the LaTeX preamble, a title in each.
std::string document_opening(DocumentFormat format, std::string_view title);
std::string document_closing(DocumentFormat format);

class DocumentDisplay final : public Display {
public:
    explicit DocumentDisplay(DocumentFormat format) : format_(format) {}

    // Every section and block completed so far (all of them once closed).
    std::string body() const;
    // The standalone document: opening, body, closing.
    std::string document(std::string_view title) const;

    struct Fragment {
        int section;
        std::string text;
    };
    // The blocks completed since the last call, in order.
    std::vector<Fragment> take_fragments();

    struct Waiting {
        enum class For { nothing, question, pause } what = For::nothing;
        std::string prompt, hint;  // of the question
    };
    Waiting waiting() const;
    bool closed() const { return closed_; }

    void marked(const Mark& mark) override;
    void close(const std::string& report) override;

    void row_changed(int, int, int, const unsigned char*, bool) override {}
    void scrolled() override {}
    void cleared() override {}
    void bell() override {}
    void cursor(int, int) override {}
    // No keys of its own: it goes second beside a display that has them.
    int read_key(KeyFor, int) override { return no_key; }
    bool break_typed() override { return false; }

    // A written line's pieces, as marked: text, a value, a raised exponent,
    // the start of a lined-up column.
    struct Piece {
        enum class Kind { text, value, exponent, align } kind;
        std::string text;
    };
    using Line = std::vector<Piece>;

private:
    enum class Block { none, paragraph, steps, table, conclusion };

    DocumentFormat format_;
    Block block_ = Block::none;
    std::vector<Line> lines_;
    Line line_;
    std::vector<std::string> labels_;
    std::vector<std::vector<std::string>> rows_;
    std::vector<std::string> row_;
    bool in_value_ = false, in_exponent_ = false, in_pause_ = false, in_question_ = false;
    std::string value_;
    std::string prompt_, hint_, answer_;
    std::string report_;
    std::vector<std::vector<std::string>> sections_{1};
    std::size_t taken_section_ = 0, taken_block_ = 0;
    bool closed_ = false;

    void add_piece(Piece::Kind kind, std::string_view text);
    void end_of_line();
    void flush_line();
    void finish_block();
    void emit(std::string text);
    void emit_question();
};
