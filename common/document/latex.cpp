// LaTeX: a standalone document that pdflatex compiles with the base
// packages alone (amsmath, longtable), the text 160 mm wide on A4 and Letter.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "common/console/cp437.hpp"
#include "common/document/formats.hpp"
#include "common/document/sheet.hpp"
#include "common/document/tex.hpp"

namespace document {

namespace {

// Writes a run's document or a whole sheet as LaTeX source: markup goes out raw, while the run's
// own text passes through the output's escaper. Both kinds share preamble() and closing(), which
// begin and end the document, so one opening has to come before any block and one closing after
// the last. The block overloads lay out a run's content and send inline lines and formulas to the
// TeX helpers. A sheet's solution is rendered through this same object, so its blocks land in the
// sheet's output at the point reached.
class Latex final : public Renderer, public SheetRenderer {
public:
    using Renderer::Renderer;

    void opening(std::string_view title) override {
        preamble("");
        out.raw("\\section*{");
        // Titles take the same path as answers, so a very long word in one can still break.
        breakable(title);
        out.raw("}\n\n");
    }
    void closing() override { out.raw("\\end{document}\n"); }
    void problem(const Paragraph& problem) override { block(problem); }
    void section_begin(bool first) override {
        // The rule stands between sections only, so the first one gets none above it.
        if (!first) out.raw("\\medskip\\noindent\\rule{\\linewidth}{0.4pt}\\par\\medskip\n\n");
    }
    void section_end() override {}

    void block(const Question& question) override {
        line(question.prompt);
        out.raw(" \\texttt{");
        breakable(question.answer);
        out.raw('}');
        if (!question.hint.empty()) {
            out.raw(" (");
            line(question.hint);
            out.raw(')');
        }
        out.raw("\\par\n\n");
    }
    void block(const Paragraph& paragraph) override {
        for (const Line& l : paragraph.lines) {
            // Each line is a paragraph of its own; with \parindent at 0pt they read as plain line
            // breaks.
            line(l);
            out.raw("\\par\n");
        }
        out.raw("\\medskip\n\n");
    }
    void block(const Steps& steps) override {
        // Starts at 1 because the column specification opens with one l whatever the rows hold.
        // The widest row decides the rest: rows of 2 and 4 formulas give 4, so three more columns
        // are added below.
        std::size_t columns = 1;
        for (const auto& row : steps.rows) columns = std::max(columns, row.size());
        out.raw("\\noindent\\begin{tabular}{@{}l");
        for (std::size_t c = 1; c < columns; ++c) out.raw("@{\\quad}l");
        out.raw("@{}}\n");
        for (const auto& row : steps.rows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                if (c > 0) out.raw(" & ");
                // An empty formula leaves its cell blank, but its & is already written, so later
                // cells keep their columns.
                if (!row[c].atoms.empty()) formula(row[c]);
            }
            out.raw(" \\\\\n");
        }
        out.raw("\\end{tabular}\\par\\medskip\n\n");
    }
    // The outer brace keeps \small and the changed lengths to this table; it is closed after
    // \end{longtable}.
    void block(const Passes& passes) override {
        // A longtable breaks across pages, its header on each.
        out.raw(
               "{\\small\\setlength{\\tabcolsep}{4pt}\\setlength{\\LTleft}{0pt}\\setlength{\\LTpre}{0pt}"
               "\\setlength{\\LTpost}{\\medskipamount}\n\\begin{longtable}{")
            .raw(std::string(passes.labels.size(), 'r'))
            .raw("}\n");
        for (std::size_t c = 0; c < passes.labels.size(); ++c) {
            if (c > 0) out.raw(" & ");
            formula(passes.labels[c]);
        }
        // \endhead has to follow the label row and precede the data, as all rows before it become
        // the repeated header.
        out.raw(" \\\\\n\\hline\n\\endhead\n");
        for (const auto& row : passes.rows) {
            // Runs over the labels, not the row, since a cell beyond the declared columns is a
            // LaTeX error. With 4 labels, a row of 3 gets a blank fourth cell and a row of 6 loses
            // its last two.
            for (std::size_t c = 0; c < passes.labels.size(); ++c) {
                if (c > 0) out.raw(" & ");
                if (c < row.size()) out.text(row[c]);
            }
            out.raw(" \\\\\n");
        }
        out.raw("\\end{longtable}}\n\n");
    }
    void block(const Conclusion& conclusion) override {
        static constexpr std::string_view headings[] = {"section", "subsection", "subsubsection", "paragraph",
                                                        "subparagraph"};
        // Level 3 picks index 2, subsubsection; 0 is clamped to section and 9 to subparagraph, so
        // the index stays inside the table.
        out.raw("\\").raw(headings[std::clamp(level, 1, 5) - 1]).raw("*{Conclusion}\n");
        for (const Line& l : conclusion.lines) {
            line(l);
            out.raw("\\par\n");
        }
        if (!conclusion.report.empty()) {
            out.raw("\\texttt{");
            breakable(conclusion.report);
            out.raw("}\\par\n");
        }
        out.raw("\\medskip\n\n");
    }

    // A list, an item a value: its question, the answers, and what was
    // said of them, a line each.
    void block(const Verdicts& verdicts) override {
        out.raw("\\begin{itemize}\n");
        for (const Verdict& verdict : verdicts.verdicts) {
            out.raw("\\item ");
            line(verdict.prompt);
            for (std::size_t i = 0; i < verdict.given.size(); ++i) {
                out.raw(i > 0 ? ", \\texttt{" : " \\texttt{");
                breakable(verdict.given[i]);
                out.raw('}');
            }
            for (const Line& said : verdict.says) {
                out.raw("\\\\\n");
                line(said);
            }
            out.raw('\n');
        }
        out.raw("\\end{itemize}\n\n");
    }

    // A sheet: the title above its parts (sections), each solution a
    // subsection holding the run's body; hyperref (a base package) makes
    // the links links, without boxes around them.
    void sheet_opening(std::string_view title) override {
        // Only sheets need this package: \href comes from reference(), which only sheet blocks
        // call.
        preamble("\\usepackage[hidelinks]{hyperref}\n");
        out.raw("{\\LARGE\\bfseries ");
        breakable(title);
        // \par stands inside the group so that the title is set with the line spacing of \LARGE.
        out.raw("\\par}\n\\bigskip\n\n");
    }
    void sheet_closing() override { closing(); }
    void sheet_block(const Paragraph& paragraph) override { block(paragraph); }
    void sheet_block(const Heading& heading) override {
        out.raw("\\section*{");
        breakable(heading.text);
        out.raw("}\n\n");
    }
    // The two rules take 0.8 of the line, 128 of 160 mm, which leaves 32 mm for the words and the
    // \hfill.
    void sheet_block(const NameLine&) override {
        out.raw(
            "Name: \\rule{0.55\\linewidth}{0.4pt}\\hfill Date: "
            "\\rule{0.25\\linewidth}{0.4pt}\\par\n\\bigskip\n\n");
    }
    void sheet_block(const PageBreak&) override { out.raw("\\newpage\n\n"); }
    void sheet_block(const Provenance& provenance) override {
        std::string command;
        // Joins the words with single blanks and none in front; breakable() splits at those blanks
        // again.
        for (const std::string& word : provenance.command) command += (command.empty() ? "" : " ") + word;
        out.raw("Seed ").text(provenance.seed).raw(", made again by \\texttt{");
        breakable(command);
        out.raw("}\\par\n\\medskip\n\n");
    }
    void sheet_block(const Items& items) override {
        out.raw("\\begin{enumerate}\n");
        for (const Item& item : items.items) {
            out.raw("\\item ");
            for (std::size_t l = 0; l < item.lines.size(); ++l) {
                if (l > 0) out.raw("\\\\\n");
                line(item.lines[l]);
            }
            if (!item.reference.command.empty() || !item.reference.link.empty()) {
                // A line break directly after \item would be an error, there being no line to end,
                // so it is written only when lines came before.
                if (!item.lines.empty()) out.raw("\\\\\n");
                reference(item.reference);
            }
            out.raw("\n");
        }
        out.raw("\\end{enumerate}\n\n");
    }
    void sheet_block(const Solution& solution) override {
        out.raw("\\subsection*{").raw(std::to_string(solution.number)).raw(". \\texttt{");
        breakable(solution.reference.command);
        out.raw("}}\n");
        if (!solution.reference.link.empty()) {
            // The command is left empty because the heading above already shows it.
            reference({{}, solution.reference.link});
            out.raw("\\par\n\\medskip\n");
        }
        out.raw("\n");
        // Only the body is asked for: opening() would write a second \documentclass inside the
        // document.
        render(solution.worked, *this, Part::body);
    }

private:
    void preamble(std::string_view packages) {
        // \textwidth is set first because the margin is computed from it, less TeX's built-in
        // inch: on A4, (210 - 160) / 2 - 25.4 gives -0.4 mm.
        out.raw("\\documentclass{article}\n\\usepackage{amsmath}\n\\usepackage{longtable}\n")
            .raw(packages)
            .raw(
                "\\setlength{\\textwidth}{160mm}\n"
                "\\setlength{\\oddsidemargin}{\\dimexpr(\\paperwidth-\\textwidth)/2-1in\\relax}\n"
                "\\setlength{\\evensidemargin}{\\oddsidemargin}\n\\setlength{\\parindent}{0pt}\n"
                "\\setlength{\\emergencystretch}{3em}\n\\hyphenpenalty=10000\n\\exhyphenpenalty=10000\n"
                "\\begin{document}\n\\raggedright\n");
    }
    // A run's command line and its link, in typewriter type that may break
    // in a long word; the link a link (\href reads # and % as they are, at
    // the top level; the page address holds no brace or backslash).
    void reference(const Reference& reference) {
        if (!reference.command.empty()) {
            out.raw("\\texttt{");
            breakable(reference.command);
            out.raw('}');
        }
        if (!reference.command.empty() && !reference.link.empty()) out.raw(", ");
        if (!reference.link.empty()) {
            // The destination is written raw, while the visible copy is escaped and may break.
            out.raw("\\href{").raw(reference.link).raw("}{\\texttt{");
            breakable(reference.link);
            out.raw("}}");
        }
    }
    void formula(const Formula& f) { tex_formula(out, f); }
    void line(const Line& l) { tex_line(out, l); }
    // Text of the run, which may hold words longer than a line (an answer
    // of 64 digits): such a word may break after every fourth character.
    void breakable(std::string_view text) {
        constexpr std::size_t longest = 20;  // characters of a word that never breaks
        // Goes word by word; two blanks in a row give an empty word between them, so both are
        // kept. After the last word, at passes the end and the loop stops.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find(' ', at);
            if (end == std::string_view::npos) end = text.size();
            const std::string_view word = text.substr(at, end - at);
            if (utf8_characters(word) <= longest) {
                out.text(word);
            } else {
                std::size_t from = 0;
                // i counts bytes and n characters, so a piece never ends inside a UTF-8 sequence.
                // 64 digits make 16 pieces with 15 breaks; 21 make five pieces of four and one of
                // one.
                for (std::size_t i = 0, n = 0; i < word.size();) {
                    next_utf8(word, i);
                    if (++n % 4 == 0 || i == word.size()) {
                        out.text(word.substr(from, i - from));
                        // No break follows the last piece. The {} ends the command's name, which
                        // would otherwise run into a letter after it.
                        if (i < word.size()) out.raw("\\allowbreak{}");
                        from = i;
                    }
                }
            }
            if (end < text.size()) out.raw(' ');
            at = end + 1;
        }
    }
};

}  // namespace

std::unique_ptr<SheetRenderer> latex_sheet_renderer(std::string& out) {
    // Below the sections of a sheet's parts and a solution's subsection: a
    // run's conclusion is a subsubsection.
    return std::make_unique<Latex>(Output(out, latex_escape), 3);
}

// The level is that of the run's conclusion heading. The text goes into the caller's string, which
// has to outlive the renderer's use.
std::unique_ptr<Renderer> latex_renderer(std::string& out, int level) {
    return std::make_unique<Latex>(Output(out, latex_escape), level);
}

}  // namespace document
