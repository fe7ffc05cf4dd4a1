// HTML: one standalone HTML5 file, no script, MathML Core for the
// mathematics (one <math> a formula; a long one in pieces that may wrap
// after a relation or an operation), readable on a 360 px phone and
// printable on A4 and Letter.
#include "common/document/html.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/cp437.hpp"
#include "common/document/formats.hpp"
#include "common/document/sheet.hpp"

namespace document {

namespace {

// Text content (no run's text goes into an attribute): what could begin an
// entity or a tag.
void html_escape(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        default: out += c;
        }
    }
}

const char* const style = R"(:root{color-scheme:light dark}
body{margin:0;font:1rem/1.6 system-ui,sans-serif;overflow-wrap:break-word}
main{max-width:46rem;margin:0 auto;padding:1rem}
h1{font-size:1.4rem;margin:0 0 1rem}
h2,h3,h4,h5,h6{font-size:1.1rem;margin:1.25rem 0 .5rem}
p{margin:0 0 .9rem}
math{font-size:1.05em}
.nb{white-space:nowrap}
kbd{font:inherit;font-weight:bold;border:1px solid;border-radius:.2em;padding:0 .25em;white-space:pre-wrap}
code{font-size:.95em}
var{font-family:serif;font-size:1.1em}
.wide{max-width:100%;overflow-x:auto;margin:0 0 .9rem}
table{border-collapse:collapse}
.steps td{padding:.1rem 1rem .1rem 0;vertical-align:baseline}
.passes th,.passes td{padding:.15rem .6rem;text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.passes thead th{border-bottom:1px solid}
section+section{border-top:1px solid;margin-top:1.5rem;padding-top:1rem}
.conclusion{border-left:.3rem solid;padding-left:.75rem;font-weight:bold}
@media print{main{max-width:none;padding:0}.wide{overflow:visible}body{font-size:11pt}@page{margin:18mm}
.passes{font-size:8.5pt}.passes th,.passes td{padding:.1em .4em}.steps td{padding-right:.8em}
thead{display:table-header-group}tr,.question,.conclusion{break-inside:avoid}h2,h3,h4,h5,h6{break-after:avoid}}
)";

// A sheet's own parts: the name and date line, the numbered lists, the
// runs' command lines and links (which wrap anywhere rather than widen a
// phone's page), the solutions, and a new printed page between the parts;
// the theme's colours set (its links have a colour of their own to stand
// against).
const char* const sheet_style = R"(:root{background:Canvas;color:CanvasText}
.name-line{display:flex;flex-wrap:wrap;gap:.6rem 1.5rem;margin:0 0 1.25rem}
.name-line span{display:flex;flex:1 1 12rem;gap:.4rem}.name-line span::after{content:"";flex:1;border-bottom:1px solid}
ol.items{padding-left:2.4em;margin:0 0 1rem}ol.items>li{margin:0 0 .9rem}ol.items p{margin:0}
.ref{overflow-wrap:anywhere;margin:0 0 .9rem}ol.items .ref{margin:.2rem 0 0}
.ref code{white-space:normal}
.solution{margin-top:1.5rem}
hr.page-break{border:0;border-top:1px solid;margin:1.5rem 0}
@media print{hr.page-break{break-after:page;visibility:hidden;margin:0}ol.items>li{break-inside:avoid}}
)";

std::string_view glyph_of(const Atom& atom) {
    const std::string_view t = atom.text;
    if (t == "*" || t == "∙") return "⋅";
    if (t == "-") return "−";
    if (t == "<") return "&lt;";
    if (t == ">") return "&gt;";
    if (t == "|" || t == "│") return "|";
    return t;
}

bool is_operator(const Atom& atom) {
    return (atom.kind == Atom::Kind::operation || atom.kind == Atom::Kind::relation) && !atom.prefix;
}

const std::string_view mod_space = "<mspace width=\"0.5em\"/>";

// The index of the atom that closes the bracket at `open`, or `to`.
std::size_t closing_of(const std::vector<Atom>& atoms, std::size_t open, std::size_t to) {
    int depth = 0;
    for (std::size_t i = open; i < to; ++i) {
        if (atoms[i].kind == Atom::Kind::open) ++depth;
        if (atoms[i].kind == Atom::Kind::close && --depth == 0) return i;
    }
    return to;
}

// Where an element of a formula at its top level ends: an atom with the
// superscripts over it, or a bracket with its contents and theirs.
std::size_t unit_end(const std::vector<Atom>& atoms, std::size_t i) {
    std::size_t end = i + 1;
    if (atoms[i].kind == Atom::Kind::open) {
        const std::size_t close = closing_of(atoms, i, atoms.size());
        if (close < atoms.size()) end = close + 1;
    }
    while (end < atoms.size() && atoms[end].kind == Atom::Kind::superscript) ++end;
    return end;
}

int width_of(const std::vector<Atom>& atoms, std::size_t from, std::size_t to) {
    int width = 0;
    for (std::size_t i = from; i < to; ++i) {
        const Atom& atom = atoms[i];
        switch (atom.kind) {
        case Atom::Kind::number:
        case Atom::Kind::text: width += static_cast<int>(atom.text.size()); break;
        case Atom::Kind::operation:
        case Atom::Kind::relation: width += 3; break;  // with the space around it
        case Atom::Kind::modulus: width += 5 + width_of(atom.inner, 0, atom.inner.size()); break;
        case Atom::Kind::superscript: width += width_of(atom.inner, 0, atom.inner.size()); break;
        case Atom::Kind::identifier:
        case Atom::Kind::open:
        case Atom::Kind::close:
        case Atom::Kind::punctuation:
        case Atom::Kind::ellipsis: width += 1; break;
        }
    }
    return width;
}

// Writes atoms [from, to) as MathML. `infix`: an operator among them is
// written with its infix form (a piece's first and last).
void write_atoms(std::string& out, const std::vector<Atom>& atoms, std::size_t from, std::size_t to,
                 bool infix = false);

// One atom and the superscripts after it (up to `to`); gives the index past them.
std::size_t write_unit(std::string& out, const std::vector<Atom>& atoms, std::size_t i, std::size_t to,
                       bool infix) {
    std::size_t end = i + 1;
    const Atom& atom = atoms[i];
    bool grouped = false;
    if (atom.kind == Atom::Kind::open) {
        const std::size_t close = closing_of(atoms, i, to);
        if (close < to) end = close + 1, grouped = true;
    }
    std::size_t raised = end;
    while (raised < to && atoms[raised].kind == Atom::Kind::superscript) ++raised;
    for (std::size_t k = end; k < raised; ++k) out += "<msup>";
    if (atom.kind == Atom::Kind::superscript && end == raised) out += "<msup><mrow></mrow>";  // over nothing
    switch (atom.kind) {
    case Atom::Kind::identifier:
        out += "<mi>";
        if (atom.text.size() == 1) {
            out += atom.text;
        } else {
            // With its primes (U+2032, at the letter's size) in one token,
            // whose letter is then not set italic by itself: its italic form.
            const char c = atom.text.front();
            const char32_t italic = c == 'h'               ? U'\u210E'
                                    : c >= 'a' && c <= 'z' ? U'\U0001D44E' + static_cast<char32_t>(c - 'a')
                                    : c >= 'A' && c <= 'Z' ? U'\U0001D434' + static_cast<char32_t>(c - 'A')
                                                           : static_cast<char32_t>(c);
            append_utf8(out, italic);
            for (std::size_t p = 1; p < atom.text.size(); ++p) out += "′";
        }
        out += "</mi>";
        break;
    case Atom::Kind::number:
        out += "<mn>";
        if (atom.text.front() == '-')
            out.append("−").append(atom.text, 1);
        else
            out += atom.text;
        out += "</mn>";
        break;
    case Atom::Kind::operation:
    case Atom::Kind::relation:
        out += atom.prefix ? "<mo form=\"prefix\">" : infix ? "<mo form=\"infix\">" : "<mo>";
        out.append(glyph_of(atom)).append("</mo>");
        break;
    case Atom::Kind::open:
        if (grouped) {
            // Brackets at the height of the text, as a stretched one is spaced apart.
            out.append("<mrow><mo stretchy=\"false\">").append(glyph_of(atom)).append("</mo>");
            write_atoms(out, atoms, i + 1, end - 1);
            out.append("<mo stretchy=\"false\">").append(glyph_of(atoms[end - 1])).append("</mo></mrow>");
            break;
        }
        [[fallthrough]];  // a bracket never closed: an operator alone
    case Atom::Kind::close:
    case Atom::Kind::punctuation: out.append("<mo>").append(glyph_of(atom)).append("</mo>"); break;
    case Atom::Kind::text:
        out += "<mtext>&#160;";
        html_escape(out, atom.text);
        out += "&#160;</mtext>";
        break;
    case Atom::Kind::ellipsis: out += "<mi>…</mi>"; break;
    case Atom::Kind::modulus:
        out += "<mrow><mo stretchy=\"false\">(</mo><mi>mod</mi><mspace width=\"0.3em\"/>";
        write_atoms(out, atom.inner, 0, atom.inner.size());
        out += "<mo stretchy=\"false\">)</mo></mrow>";
        break;
    case Atom::Kind::superscript:
        out += "<mrow>";
        write_atoms(out, atom.inner, 0, atom.inner.size());
        out += "</mrow></msup>";
        break;
    }
    for (std::size_t k = end; k < raised; ++k) {
        out += "<mrow>";
        write_atoms(out, atoms[k].inner, 0, atoms[k].inner.size());
        out += "</mrow></msup>";
    }
    return raised;
}

void write_atoms(std::string& out, const std::vector<Atom>& atoms, std::size_t from, std::size_t to,
                 bool infix) {
    for (std::size_t i = from; i < to;) {
        // Before (mod p) the space of \pmod after an operand; after a word
        // the word's (and at a piece's start the end of the piece before).
        if (atoms[i].kind == Atom::Kind::modulus && i > from) out += mod_space;
        // An operator is an element of one atom: only the first and the last are ends.
        i = write_unit(out, atoms, i, to, infix && (i == from || i + 1 == to));
    }
}

// Where a formula's <math> pieces end (indices of atoms): one piece, or for
// a long one several, each ending after a relation or an operation at the
// top level.
void piece_ends(const std::vector<Atom>& atoms, std::vector<std::size_t>& ends) {
    // In digits' widths: at 200 % text a phone's line holds some 18.
    constexpr int fits = 16, shortest = 6;
    ends.clear();
    const int total = width_of(atoms, 0, atoms.size());
    if (total > fits) {
        int width = 0, left = total;
        for (std::size_t i = 0; i < atoms.size();) {
            const std::size_t end = unit_end(atoms, i);
            const int w = width_of(atoms, i, end);
            width += w;
            left -= w;
            if (atoms[i].kind == Atom::Kind::modulus && width - w >= shortest) {
                // (mod p) may begin a line, as \pmod may in TeX.
                ends.push_back(i);
                width = w;
            } else if (is_operator(atoms[i]) && width >= shortest && left >= 4) {
                ends.push_back(end);
                width = 0;
            }
            i = end;
        }
    }
    if (ends.empty() || ends.back() < atoms.size()) ends.push_back(atoms.size());
}

// A piece: atoms [from, to). An operator that begins or ends it keeps its
// infix form (the place would give it another).
void write_piece(std::string& out, const std::vector<Atom>& atoms, std::size_t from, std::size_t to) {
    out += "<math>";
    write_atoms(out, atoms, from, to, true);
    if (to < atoms.size() && atoms[to].kind == Atom::Kind::modulus) out += mod_space;
    out += "</math>";
}

std::size_t leading_word(std::string_view text) { return std::min(text.find(' '), text.size()); }

class Html final : public Renderer, public SheetRenderer {
public:
    using Renderer::Renderer;

    void opening(std::string_view title) override { head(title, ""); }
    void closing() override { out.raw("</main>\n</body>\n</html>\n"); }
    void problem(const Paragraph& problem) override { paragraph(problem, "<p class=\"problem\">"); }
    void section_begin(bool) override { out.raw("<section>\n"); }
    void section_end() override { out.raw("</section>\n"); }

    void block(const Question& question) override {
        out.raw("<p class=\"question\">");
        line(question.prompt);
        out.raw(" <kbd>").text(question.answer).raw("</kbd>");
        if (!question.hint.empty()) {
            out.raw(' ');
            Line hint{Prose{"("}};
            hint.insert(hint.end(), question.hint.begin(), question.hint.end());
            hint.emplace_back(Prose{")"});
            line(hint);
        }
        out.raw("</p>\n");
    }
    void block(const Paragraph& p) override { paragraph(p, "<p>"); }
    void block(const Steps& steps) override {
        std::size_t columns = 1;
        for (const auto& row : steps.rows) columns = std::max(columns, row.size());
        out.raw(
            "<div class=\"wide\" tabindex=\"0\" role=\"group\" aria-label=\"Steps\"><table "
            "class=\"steps\">\n");
        for (const auto& row : steps.rows) {
            out.raw("<tr>");
            for (std::size_t c = 0; c < columns; ++c) {
                out.raw("<td>");
                if (c < row.size() && !row[c].atoms.empty()) formula(row[c]);
                out.raw("</td>");
            }
            out.raw("</tr>\n");
        }
        out.raw("</table></div>\n");
    }
    void block(const Passes& passes) override {
        out.raw(
            "<div class=\"wide\" tabindex=\"0\" role=\"group\" aria-label=\"The passes\"><table "
            "class=\"passes\">\n<thead><tr>");
        // A header's variable as text (a <math> alone is no header's text to a screen reader).
        for (const Formula& label : passes.labels) {
            out.raw("<th scope=\"col\"><var>");
            for (const Atom& atom : label.atoms)
                for (char c : atom.text) c == '\'' ? out.raw("′") : out.text(std::string_view(&c, 1));
            out.raw("</var></th>");
        }
        out.raw("</tr></thead>\n<tbody>\n");
        for (const auto& row : passes.rows) {
            out.raw("<tr>");
            for (std::size_t c = 0; c < passes.labels.size(); ++c)
                out.raw("<td>")
                    .text(c < row.size() ? std::string_view(row[c]) : std::string_view())
                    .raw("</td>");
            out.raw("</tr>\n");
        }
        out.raw("</tbody></table></div>\n");
    }
    void block(const Conclusion& conclusion) override {
        const std::string heading = std::to_string(std::clamp(level, 1, 6));
        out.raw("<h").raw(heading).raw(">Conclusion</h").raw(heading).raw(">\n<p class=\"conclusion\">");
        std::size_t lines = 0;
        for (const Line& l : conclusion.lines) {
            if (lines++ > 0) out.raw("<br>\n");
            line(l);
        }
        if (!conclusion.report.empty()) {
            if (lines > 0) out.raw("<br>\n");
            out.raw("<code>").text(conclusion.report).raw("</code>");
        }
        out.raw("</p>\n");
    }

    // A list, an item a value: its question, the answers, and what was
    // said of them, a line each; how it fared its class.
    void block(const Verdicts& verdicts) override {
        out.raw("<ul class=\"verdicts\">\n");
        for (const Verdict& verdict : verdicts.verdicts) {
            out.raw("<li class=\"").raw(kind_class(verdict.kind)).raw("\">");
            line(verdict.prompt);
            for (std::size_t i = 0; i < verdict.given.size(); ++i)
                out.raw(i > 0 ? ", " : " ").raw("<kbd>").text(verdict.given[i]).raw("</kbd>");
            for (const Line& said : verdict.says) {
                out.raw("<br>\n");
                line(said);
            }
            out.raw("</li>\n");
        }
        out.raw("</ul>\n");
    }

    // A sheet: print mode's head with the sheet's own style, its solutions
    // each the run's body under its heading.
    void sheet_opening(std::string_view title) override { head(title, sheet_style); }
    void sheet_closing() override { closing(); }
    void sheet_block(const Paragraph& p) override { paragraph(p, "<p>"); }
    void sheet_block(const Heading& heading) override { out.raw("<h2>").text(heading.text).raw("</h2>\n"); }
    void sheet_block(const NameLine&) override {
        out.raw("<p class=\"name-line\"><span>Name:</span> <span>Date:</span></p>\n");
    }
    void sheet_block(const PageBreak&) override { out.raw("<hr class=\"page-break\">\n"); }
    void sheet_block(const Provenance& provenance) override {
        out.raw("<p class=\"ref\">Seed ").text(provenance.seed).raw(", made again by <code>");
        for (std::size_t i = 0; i < provenance.command.size(); ++i)
            out.raw(i > 0 ? " " : "").text(provenance.command[i]);
        out.raw("</code></p>\n");
    }
    void sheet_block(const Items& items) override {
        out.raw("<ol class=\"items\">\n");
        for (const Item& item : items.items) {
            out.raw("<li>");
            paragraph(item.lines, "<p>");
            reference(item.reference);
            out.raw("</li>\n");
        }
        out.raw("</ol>\n");
    }
    void sheet_block(const Solution& solution) override {
        out.raw("<section class=\"solution\">\n<h3>").raw(std::to_string(solution.number)).raw(". <code>");
        out.text(solution.reference.command).raw("</code></h3>\n");
        reference({{}, solution.reference.link});
        render(solution.worked, *this, Part::body);
        out.raw("</section>\n");
    }

private:
    static std::string_view kind_class(Verdict::Kind kind) {
        switch (kind) {
        case Verdict::Kind::right: return "right";
        case Verdict::Kind::second: return "second";
        case Verdict::Kind::wrong: return "wrong";
        case Verdict::Kind::missing: return "missing";
        case Verdict::Kind::not_a_number: return "not-a-number";
        }
        return "wrong";
    }

    std::vector<std::size_t> ends_;  // where the pieces of the formula being written end

    void head(std::string_view title, std::string_view more_style) {
        out.raw(
               "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
            .text(title)
            .raw("</title>\n<style>\n")
            .raw(style)
            .raw(more_style)
            .raw("</style>\n</head>\n<body>\n<main>\n<h1>")
            .text(title)
            .raw("</h1>\n");
    }
    // A run's command line and its link (its URL has no quote: the sheet's
    // page address is checked for that).
    void reference(const Reference& reference) {
        if (reference.command.empty() && reference.link.empty()) return;
        out.raw("<p class=\"ref\">");
        if (!reference.command.empty()) out.raw("<code>").text(reference.command).raw("</code>");
        if (!reference.command.empty() && !reference.link.empty()) out.raw("<br>\n");
        if (!reference.link.empty())
            out.raw("<a href=\"").text(reference.link).raw("\">").text(reference.link).raw("</a>");
        out.raw("</p>\n");
    }

    void paragraph(const Paragraph& p, std::string_view open) { paragraph(p.lines, open); }
    void paragraph(const std::vector<Line>& lines, std::string_view open) {
        out.raw(open);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) out.raw("<br>\n");
            line(lines[i]);
        }
        out.raw("</p>\n");
    }
    void formula(const Formula& f) {
        piece_ends(f.atoms, ends_);
        for (std::size_t i = 0, first = 0; i < ends_.size(); first = ends_[i++]) {
            if (i > 0) out.raw("<wbr>");
            write_piece(out.buffer(), f.atoms, first, ends_[i]);
        }
    }
    // A line of prose and formulas. What touches a formula without a blank
    // between (a bracket, a comma, a full stop) stays on its line: no line
    // begins with punctuation alone or ends with an opening bracket.
    void line(const Line& l) {
        std::string_view held;  // the end of the prose before a formula, kept for its span
        for (std::size_t i = 0; i < l.size(); ++i) {
            if (const Prose* prose = std::get_if<Prose>(&l[i])) {
                std::string_view text = prose->text;
                if (i > 0) text.remove_prefix(leading_word(text));  // went with the formula before
                if (i + 1 < l.size()) {
                    const std::size_t blank = text.rfind(' ');
                    const std::size_t tail = blank == std::string_view::npos ? 0 : blank + 1;
                    held = text.substr(tail);
                    text = text.substr(0, tail);
                }
                out.text(text);
                continue;
            }
            std::string_view after;
            if (i + 1 < l.size())
                if (const Prose* next = std::get_if<Prose>(&l[i + 1]))
                    after = std::string_view(next->text).substr(0, leading_word(next->text));
            const std::vector<Atom>& atoms = std::get<Formula>(l[i]).atoms;
            piece_ends(atoms, ends_);
            for (std::size_t j = 0, first = 0; j < ends_.size(); first = ends_[j++]) {
                const bool opens = j == 0 && !held.empty(), closes = j + 1 == ends_.size() && !after.empty();
                if (j > 0) out.raw("<wbr>");
                if (opens || closes) out.raw("<span class=\"nb\">");
                if (opens) out.text(held);
                write_piece(out.buffer(), atoms, first, ends_[j]);
                if (closes) out.text(after);
                if (opens || closes) out.raw("</span>");
            }
            held = {};
        }
    }
};

}  // namespace

std::unique_ptr<Renderer> html_renderer(std::string& out, int level) {
    return std::make_unique<Html>(Output(out, html_escape), level);
}

std::unique_ptr<SheetRenderer> html_sheet_renderer(std::string& out) {
    // Below the sheet's title (h1), its parts (h2) and a solution's heading
    // (h3): a run's conclusion is a heading of level 4.
    return std::make_unique<Html>(Output(out, html_escape), 4);
}

std::string html_block(const Block& block) {
    std::string out;
    Html html(Output(out, html_escape), 2);
    render(block, html);
    return out;
}

std::string html_escaped(std::string_view text) {
    std::string out;
    html_escape(out, text);
    return out;
}

std::string html_problem(const Paragraph& problem) {
    std::string out;
    Html html(Output(out, html_escape), 2);
    html.problem(problem);
    return out;
}

}  // namespace document
