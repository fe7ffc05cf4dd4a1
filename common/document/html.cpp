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

#include "common/document/formats.hpp"

namespace document {

namespace {

void html_escape(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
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
.wide{max-width:100%;overflow-x:auto;margin:0 0 .9rem}
table{border-collapse:collapse}
.steps td{padding:.1rem 1rem .1rem 0;white-space:nowrap;vertical-align:baseline}
.passes th,.passes td{padding:.15rem .6rem;text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.passes thead th{border-bottom:1px solid}
section+section{border-top:1px solid;margin-top:1.5rem;padding-top:1rem}
.conclusion{border-left:.3rem solid;padding-left:.75rem;font-weight:bold}
@media print{main{max-width:none;padding:0}.wide{overflow:visible}body{font-size:11pt}@page{margin:18mm}
.passes{font-size:8.5pt}.passes th,.passes td{padding:.1em .4em}.steps td{padding-right:.8em;white-space:normal}
thead{display:table-header-group}tr,.question,.conclusion{break-inside:avoid}h2,h3,h4,h5,h6{break-after:avoid}}
)";

// One element of a formula at its top level (a bracket's contents are one
// with their brackets).
struct Item {
    std::string xml;     // the element; of an operator only its glyph
    bool op = false;     // a relation or a binary operation: an <mo> whose form its place sets
    bool breaks = false;  // a long formula may break after it
    int width = 0;        // in characters, roughly
};

std::string_view glyph_of(const Atom& atom) {
    const std::string_view t = atom.text;
    if (t == "*" || t == "∙") return "⋅";
    if (t == "-") return "−";
    if (t == "<") return "&lt;";
    if (t == ">") return "&gt;";
    if (t == "|" || t == "│") return "|";
    if (t == "...") return "…";
    return t;
}

// The index of the atom that closes the bracket at `open`, or atoms.size().
std::size_t closing_of(const std::vector<Atom>& atoms, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < atoms.size(); ++i) {
        if (atoms[i].kind == Atom::Kind::open) ++depth;
        if (atoms[i].kind == Atom::Kind::close && --depth == 0) return i;
    }
    return atoms.size();
}

std::string serialized(const Item& item) {
    return item.op ? "<mo>" + item.xml + "</mo>" : item.xml;
}

void append_items(const std::vector<Atom>& atoms, std::size_t from, std::size_t to, bool top,
                  std::vector<Item>& items) {
    for (std::size_t i = from; i < to; ++i) {
        const Atom& atom = atoms[i];
        Item item;
        switch (atom.kind) {
        case Atom::Kind::identifier: {
            item.xml = "<mi>" + atom.text.substr(0, 1);
            for (std::size_t p = 1; p < atom.text.size(); ++p) item.xml += "′";  // U+2032: at the letter's size
            item.xml += "</mi>";
            item.width = 1;
            break;
        }
        case Atom::Kind::number:
            item.xml = "<mn>";
            if (atom.text.front() == '-') item.xml += "−" + atom.text.substr(1);
            else item.xml += atom.text;
            item.xml += "</mn>";
            item.width = static_cast<int>(atom.text.size());
            break;
        case Atom::Kind::operation:
        case Atom::Kind::relation:
            if (atom.prefix) {
                item.xml = "<mo form=\"prefix\">" + std::string(glyph_of(atom)) + "</mo>";
            } else {
                item.xml = glyph_of(atom);
                item.op = true;
                item.breaks = top;
            }
            item.width = 2;
            break;
        case Atom::Kind::open: {
            const std::size_t close = closing_of(atoms, i);
            if (close == atoms.size()) {  // a bracket never closed: an operator alone
                item.xml = "<mo>" + std::string(glyph_of(atom)) + "</mo>";
                item.width = 1;
                break;
            }
            std::vector<Item> inner;
            append_items(atoms, i + 1, close, false, inner);
            item.xml = "<mrow><mo>" + std::string(glyph_of(atom)) + "</mo>";
            item.width = 2;
            for (const Item& in : inner) item.xml += serialized(in), item.width += in.width;
            item.xml += "<mo>" + std::string(glyph_of(atoms[close])) + "</mo></mrow>";
            i = close;
            break;
        }
        case Atom::Kind::close:  // one that no bracket opened
        case Atom::Kind::punctuation:
            item.xml = "<mo>" + std::string(glyph_of(atom)) + "</mo>";
            item.width = 1;
            break;
        case Atom::Kind::text:
            item.xml = "<mtext>&#160;";
            html_escape(item.xml, atom.text);
            item.xml += "&#160;</mtext>";
            item.width = static_cast<int>(atom.text.size()) + 2;
            break;
        case Atom::Kind::ellipsis:
            item.xml = "<mi>…</mi>";
            item.width = 1;
            break;
        case Atom::Kind::modulus: {
            std::vector<Item> inner;
            append_items(atom.inner, 0, atom.inner.size(), false, inner);
            // After an operand the space of \pmod; after a word the word's.
            item.xml = i == 0 ? "" : "<mspace width=\"0.5em\"></mspace>";
            item.xml += "<mrow><mo>(</mo><mi>mod</mi><mspace width=\"0.3em\"></mspace>";
            item.width = 6;
            for (const Item& in : inner) item.xml += serialized(in), item.width += in.width;
            item.xml += "<mo>)</mo></mrow>";
            break;
        }
        case Atom::Kind::superscript: {
            std::vector<Item> inner;
            append_items(atom.inner, 0, atom.inner.size(), false, inner);
            std::string base = "<mrow></mrow>";
            if (!items.empty()) {
                base = serialized(items.back());
                item.width = items.back().width;
                items.pop_back();
            }
            item.xml = "<msup>" + base + "<mrow>";
            for (const Item& in : inner) item.xml += serialized(in), item.width += in.width;
            item.xml += "</mrow></msup>";
            break;
        }
        }
        items.push_back(std::move(item));
    }
}

// The formula as <math> pieces: one, or for a long one several, each ending
// after a relation or an operation at the top level, whose <mo> then keeps
// its infix form (a piece's first or last operator would get another).
std::vector<std::string> math_pieces(const Formula& formula) {
    std::vector<Item> items;
    append_items(formula.atoms, 0, formula.atoms.size(), true, items);
    int total = 0;
    for (const Item& item : items) total += item.width;
    constexpr int fits = 28, shortest = 12;  // characters
    std::vector<std::string> pieces;
    std::size_t first = 0;
    int width = 0, left = total;
    auto cut = [&](std::size_t end) {
        std::string piece = "<math>";
        for (std::size_t j = first; j < end; ++j) {
            const Item& item = items[j];
            if (item.op)
                piece.append(j == first || j + 1 == end ? "<mo form=\"infix\">" : "<mo>")
                    .append(item.xml)
                    .append("</mo>");
            else
                piece += item.xml;
        }
        pieces.push_back(piece + "</math>");
        first = end;
        width = 0;
    };
    for (std::size_t j = 0; j < items.size(); ++j) {
        width += items[j].width;
        left -= items[j].width;
        if (total > fits && items[j].breaks && width >= shortest && left >= 4) cut(j + 1);
    }
    if (first < items.size() || pieces.empty()) cut(items.size());
    return pieces;
}

std::size_t leading_word(std::string_view text) { return std::min(text.find(' '), text.size()); }

class Html final : public Renderer {
public:
    using Renderer::Renderer;

    void opening(std::string_view title) override {
        out.raw(
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
            .text(title)
            .raw("</title>\n<style>\n")
            .raw(style)
            .raw("</style>\n</head>\n<body>\n<main>\n<h1>")
            .text(title)
            .raw("</h1>\n");
    }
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
        out.raw("<div class=\"wide\" tabindex=\"0\" role=\"group\" aria-label=\"Steps\"><table class=\"steps\">\n");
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
        for (const Formula& label : passes.labels) {
            out.raw("<th scope=\"col\">");
            formula(label);
            out.raw("</th>");
        }
        out.raw("</tr></thead>\n<tbody>\n");
        for (const auto& row : passes.rows) {
            out.raw("<tr>");
            for (std::size_t c = 0; c < passes.labels.size(); ++c)
                out.raw("<td>").text(c < row.size() ? std::string_view(row[c]) : std::string_view()).raw("</td>");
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

private:
    void paragraph(const Paragraph& p, std::string_view open) {
        out.raw(open);
        for (std::size_t i = 0; i < p.lines.size(); ++i) {
            if (i > 0) out.raw("<br>\n");
            line(p.lines[i]);
        }
        out.raw("</p>\n");
    }
    void formula(const Formula& f) {
        const std::vector<std::string> pieces = math_pieces(f);
        for (std::size_t i = 0; i < pieces.size(); ++i) out.raw(i > 0 ? "<wbr>" : "").raw(pieces[i]);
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
            const std::vector<std::string> pieces = math_pieces(std::get<Formula>(l[i]));
            for (std::size_t j = 0; j < pieces.size(); ++j) {
                const bool opens = j == 0 && !held.empty(), closes = j + 1 == pieces.size() && !after.empty();
                if (j > 0) out.raw("<wbr>");
                if (opens || closes) out.raw("<span class=\"nb\">");
                if (opens) out.text(held);
                out.raw(pieces[j]);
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
