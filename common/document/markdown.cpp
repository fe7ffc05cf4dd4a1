// Markdown: GitHub Flavored Markdown (its pipe table for the passes) with
// $...$ and $$...$$ TeX mathematics, as GitHub, pandoc (gfm, commonmark_x,
// markdown) and MathJax read it.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "common/document/formats.hpp"
#include "common/document/sheet.hpp"
#include "common/document/tex.hpp"

namespace document {

namespace {

bool escaped_here(std::string_view text, std::size_t at) {
    const char c = text[at];
    const char before = at > 0 ? text[at - 1] : ' ', after = at + 1 < text.size() ? text[at + 1] : ' ';
    switch (c) {
    // An ellipsis (smart punctuation), or a bare link's "www.".
    case '.':
        return before == '.' || after == '.' ||
               (at >= 3 && (text.substr(at - 3, 3) == "www" || text.substr(at - 3, 3) == "WWW"));
    case '-': return before == '-' || after == '-';  // a dash (smart punctuation)
    case ':': return after != ' ';                   // an emoji (:smile:), a bare link (http:)
    default: return std::string_view("\\`*_[<&$~^#{@'\"").find(c) != std::string_view::npos;
    }
}

// Inline text (never at a line's start) as typed, under each of pandoc's
// readers and GitHub's: a backslash before every character that could begin
// markup there: emphasis, code, links, raw HTML and entities, mathematics,
// strikeout, sub- and superscripts, a heading's closing #, attributes,
// citations, emoji, bare links (http:, www., e-mail), and smart quotes,
// dashes and ellipses.
void markdown_escape(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (escaped_here(text, at)) out += '\\';
        out += static_cast<unsigned char>(text[at]) < 32 ? ' ' : text[at];
    }
}

class Markdown final : public Renderer, public SheetRenderer {
public:
    using Renderer::Renderer;

    void opening(std::string_view title) override { out.raw("# ").text(title).raw("\n\n"); }
    void closing() override {}
    void problem(const Paragraph& problem) override { block(problem); }
    // A rule that every reader reads as one (a blank line before it: no heading).
    void section_begin(bool first) override {
        if (!first) out.raw("***\n\n");
    }
    void section_end() override {}

    void block(const Question& question) override {
        line(question.prompt);
        out.raw(' ');
        code(question.answer);
        if (!question.hint.empty()) {
            out.raw(" (");
            line(question.hint);
            out.raw(')');
        }
        out.raw("\n\n");
    }
    void block(const Paragraph& paragraph) override {
        for (std::size_t i = 0; i < paragraph.lines.size(); ++i) {
            if (i > 0) out.raw("\\\n");  // the screen's line break
            line(paragraph.lines[i]);
        }
        out.raw("\n\n");
    }
    void block(const Steps& steps) override {
        out.raw("$$\n\\begin{aligned}\n");
        for (const auto& row : steps.rows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                out.raw(c > 0 ? " &&" : "&");
                tex_atoms(row[c].atoms, out.buffer());
            }
            out.raw(" \\\\\n");
        }
        out.raw("\\end{aligned}\n$$\n\n");
    }
    void block(const Passes& passes) override {
        out.raw('|');
        for (const Formula& label : passes.labels) {
            out.raw(' ');
            formula(label);
            out.raw(" |");
        }
        out.raw("\n|");
        for (std::size_t c = 0; c < passes.labels.size(); ++c) out.raw(" ---: |");
        out.raw('\n');
        for (const auto& row : passes.rows) {
            out.raw('|');
            for (std::size_t c = 0; c < passes.labels.size(); ++c)
                out.raw(' ').raw(c < row.size() ? std::string_view(row[c]) : std::string_view()).raw(" |");
            out.raw('\n');
        }
        out.raw('\n');
    }
    void block(const Conclusion& conclusion) override {
        out.raw(std::string(static_cast<std::size_t>(std::clamp(level, 1, 6)), '#')).raw(" Conclusion\n\n");
        std::size_t lines = 0;
        for (const Line& l : conclusion.lines) {
            if (lines++ > 0) out.raw("\\\n");
            line(l);
        }
        if (!conclusion.report.empty()) {
            if (lines > 0) out.raw("\\\n");
            code(conclusion.report);
        }
        out.raw("\n\n");
    }

    // A list, an item a value: its question, the answers, and what was
    // said of them, a line each.
    void block(const Verdicts& verdicts) override {
        for (const Verdict& verdict : verdicts.verdicts) {
            out.raw("- ");
            line(verdict.prompt);
            for (std::size_t i = 0; i < verdict.given.size(); ++i) {
                out.raw(i > 0 ? ", " : " ");
                code(verdict.given[i]);
            }
            for (const Line& said : verdict.says) {
                out.raw("\\\n  ");
                line(said);
            }
            out.raw('\n');
        }
        out.raw('\n');
    }

    // A sheet: its title, its parts' headings, its numbered lists (an item's
    // lines broken as a paragraph's, indented to its text), each solution
    // the run's body under its heading. Markdown has no page.
    void sheet_opening(std::string_view title) override { opening(title); }
    void sheet_closing() override {}
    void sheet_block(const Paragraph& paragraph) override { block(paragraph); }
    void sheet_block(const Heading& heading) override { out.raw("## ").text(heading.text).raw("\n\n"); }
    void sheet_block(const NameLine&) override {
        out.raw("Name: ").text(std::string(36, '_')).raw(" Date: ").text(std::string(16, '_')).raw("\n\n");
    }
    void sheet_block(const PageBreak&) override {}
    void sheet_block(const Provenance& provenance) override {
        std::string command;
        for (const std::string& word : provenance.command) command += (command.empty() ? "" : " ") + word;
        out.raw("Seed ").text(provenance.seed).raw(", made again by ");
        code(command);
        out.raw("\n\n");
    }
    void sheet_block(const Items& items) override {
        for (std::size_t i = 0; i < items.items.size(); ++i) {
            const Item& item = items.items[i];
            const std::string label = std::to_string(i + 1) + ". ";
            const std::string indent(label.size(), ' ');
            out.raw(label);
            for (std::size_t l = 0; l < item.lines.size(); ++l) {
                if (l > 0) out.raw("\\\n").raw(indent);
                line(item.lines[l]);
            }
            if (!item.reference.command.empty() || !item.reference.link.empty()) {
                if (!item.lines.empty()) out.raw("\\\n").raw(indent);
                reference(item.reference);
            }
            out.raw("\n\n");
        }
    }
    void sheet_block(const Solution& solution) override {
        out.raw("### ").raw(std::to_string(solution.number)).raw(". ");
        code(solution.reference.command);
        out.raw("\n\n");
        if (!solution.reference.link.empty()) {
            reference({{}, solution.reference.link});
            out.raw("\n\n");
        }
        render(solution.worked, *this, Part::body);
    }

private:
    // A run's command line as code, and its link: the address as text,
    // and between angle brackets as the destination (the sheet's page
    // address holds no blank, bracket or control).
    void reference(const Reference& reference) {
        if (!reference.command.empty()) code(reference.command);
        if (!reference.command.empty() && !reference.link.empty()) out.raw(", ");
        if (!reference.link.empty())
            out.raw('[').text(reference.link).raw("](<").raw(reference.link).raw(">)");
    }
    void formula(const Formula& f) { tex_formula(out, f); }
    void line(const Line& l) { tex_line(out, l); }
    // A code span that holds any text as it is: a fence longer than every
    // run of backticks inside, and a blank inside each end where the text
    // begins or ends with a backtick or a blank (the reader takes one off).
    void code(std::string_view text) {
        std::size_t longest = 0, run = 0;
        for (char c : text) {
            run = c == '`' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (text.empty()) text = " ";
        const std::string fence(longest + 1, '`');
        const bool pad =
            text.front() == '`' || text.back() == '`' || text.front() == ' ' || text.back() == ' ';
        out.raw(fence).raw(pad ? " " : "");
        for (char c : text) out.raw(static_cast<unsigned char>(c) < 32 ? ' ' : c);
        out.raw(pad ? " " : "").raw(fence);
    }
};

}  // namespace

std::unique_ptr<SheetRenderer> markdown_sheet_renderer(std::string& out) {
    // Below the sheet's title, its parts and a solution's heading: a run's
    // conclusion at level 4.
    return std::make_unique<Markdown>(Output(out, markdown_escape), 4);
}

std::unique_ptr<Renderer> markdown_renderer(std::string& out, int level) {
    return std::make_unique<Markdown>(Output(out, markdown_escape), level);
}

}  // namespace document
