/*
 * Writes formulas and text as TeX by appending to the caller's string, never changing what it
 * already holds. tex_line sends prose through the Output's own escaper and each formula to
 * tex_formula, which puts $ around what tex_atoms writes. tex_atoms calls itself for exponents and
 * moduli, and hands words within a formula to latex_escape.
 */
#include "common/document/tex.hpp"

#include <cstdio>
#include <variant>

#include "common/console/cp437.hpp"

namespace document {

namespace {

// An operation not listed, such as +, passes through as it is. The view returned may then point
// into `op`, so it must not outlive the atom's text.
std::string_view tex_operation(std::string_view op) {
    if (op == "*" || op == "∙") return "\\cdot";
    if (op == "±") return "\\pm";
    if (op == "mod") return "\\bmod";
    if (op == "^") return "\\wedge";
    return op;
}

std::string_view tex_relation(std::string_view relation) {
    if (relation == "≡") return "\\equiv";
    if (relation == "≤") return "\\le";
    if (relation == "≥") return "\\ge";
    return relation;
}

// The same bar opens and closes, so tex_atoms picks \lvert or \rvert by the atom's kind.
bool is_bar(std::string_view text) { return text == "|" || text == "│"; }

}  // namespace

// x ≡ 2 (mod 17) comes out as x \equiv 2 \pmod{17}.
void tex_atoms(const std::vector<Atom>& atoms, std::string& out) {
    // Where this call began writing: an inner call finds text already in `out`, yet its first atom
    // must get no blank before it.
    const std::size_t start = out.size();
    // TeX refuses two superscripts on one base, so one directly after another gets an empty base:
    // x^{2}{}^{3}.
    bool after_superscript = false;
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const Atom& atom = atoms[i];
        if (atom.kind == Atom::Kind::superscript) {
            // Over nothing, or over a superscript: a base of its own.
            if (out.size() == start || after_superscript) out += "{}";
            out += "^{";
            tex_atoms(atom.inner, out);
            out += '}';
            after_superscript = true;
            continue;
        }
        after_superscript = false;
        // Blanks between atoms, but none inside brackets or before punctuation.
        const bool tight = i > 0 && ((atoms[i - 1].kind == Atom::Kind::open && !is_bar(atoms[i - 1].text)) ||
                                     atom.kind == Atom::Kind::close || atom.kind == Atom::Kind::punctuation);
        // The blank also ends a command's name: after an opening bar, x without it would read as
        // \lvertx. A bracket needs none, so (x stays tight.
        if (out.size() > start && !tight) out += ' ';
        switch (atom.kind) {
        case Atom::Kind::identifier:
        case Atom::Kind::punctuation: out += atom.text; break;
        // The text must not be empty, since front() reads its first character. -5 is written {-5},
        // 5 as it is.
        case Atom::Kind::number:
            // In braces, a sign stays a sign at a cell's start and after a relation.
            if (atom.text.front() == '-' || atom.text.front() == '+')
                out.append("{").append(atom.text).append("}");
            else
                out += atom.text;
            break;
        case Atom::Kind::operation: out += tex_operation(atom.text); break;
        case Atom::Kind::relation: out += tex_relation(atom.text); break;
        case Atom::Kind::open: out += is_bar(atom.text) ? "\\lvert" : atom.text; break;
        case Atom::Kind::close: out += is_bar(atom.text) ? "\\rvert" : atom.text; break;
        // Mathematics ignores blanks between atoms, so the word's own stand inside \text. The word
        // is set as text there and needs the text escaper.
        case Atom::Kind::text:
            out += "\\text{ ";
            latex_escape(out, atom.text);
            out += " }";
            break;
        case Atom::Kind::ellipsis: out += "\\ldots"; break;
        case Atom::Kind::modulus:
            // After a word one space, as the word's; after an operand \pmod's own.
            if (i == 0) {
                out += "(\\operatorname{mod} ";
                tex_atoms(atom.inner, out);
                out += ')';
            } else {
                out += "\\pmod{";
                tex_atoms(atom.inner, out);
                out += '}';
            }
            break;
        // Handled before the switch; named here because the build makes a kind left out of it an
        // error.
        case Atom::Kind::superscript: break;  // above
        }
    }
}

// ASCII is handled byte by byte in the switch, anything else as a whole character looked up in
// `glyphs`.
void latex_escape(std::string& out, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        // Where char is signed, a byte of a longer character is negative and would pass for ASCII
        // without the cast.
        if (static_cast<unsigned char>(c) < 0x80) {
            ++at;
            switch (c) {
            // The braces keep the font change to this one character and end its code: in $5 the 5
            // would otherwise be read as part of the number, \char365.
            case '$': out += "{\\ttfamily\\char36}"; break;  // \$ takes TS1: a bitmap font
            case '&': out += "\\&"; break;
            case '#': out += "\\#"; break;
            case '%': out += "\\%"; break;
            // OT1's roman has none of these as typed: the typewriter font's,
            // by code (13 and 18 are its straight quote and its grave).
            case '\\': out += "{\\ttfamily\\char92}"; break;
            case '{': out += "{\\ttfamily\\char123}"; break;
            case '}': out += "{\\ttfamily\\char125}"; break;
            case '_': out += "{\\ttfamily\\char95}"; break;
            case '^': out += "{\\ttfamily\\char94}"; break;
            case '~': out += "{\\ttfamily\\char126}"; break;
            case '<': out += "{\\ttfamily\\char60}"; break;
            case '>': out += "{\\ttfamily\\char62}"; break;
            case '|': out += "{\\ttfamily\\char124}"; break;
            case '"': out += "{\\ttfamily\\char34}"; break;
            case '\'': out += "{\\ttfamily\\char13}"; break;
            case '`': out += "{\\ttfamily\\char18}"; break;
            case '-': out += "-{}"; break;  // no -- or --- ligature
            // Line ends and tabs become blanks too, so an empty line within the text cannot start
            // a new paragraph.
            default: out += static_cast<unsigned char>(c) < 32 ? ' ' : c;
            }
            continue;
        }
        // Moves `at` past the whole character, which is why this branch does not advance it.
        const char32_t u = next_utf8(text, at);
        // Accented letters by accents (pdftotext reads them back as the
        // letter and its combining accent; the typewriter font has no
        // circumflex and no tilde accent); the screen's glyphs as mathematics.
        static constexpr struct {
            char32_t c;
            // Commands named by letters end in {} so that they neither run into the next letter
            // nor swallow a blank: ß before e gives \ss{}e.
            const char* latex;
        } glyphs[] = {
            {U'á', "\\'a"},
            {U'é', "\\'e"},
            {U'í', "\\'i"},
            {U'ó', "\\'o"},
            {U'ú', "\\'u"},
            {U'É', "\\'E"},
            {U'à', "\\`a"},
            {U'è', "\\`e"},
            {U'ì', "\\`i"},
            {U'ò', "\\`o"},
            {U'ù', "\\`u"},
            {U'â', "{\\rmfamily\\^a}"},
            {U'ê', "{\\rmfamily\\^e}"},
            {U'î', "{\\rmfamily\\^i}"},
            {U'ô', "{\\rmfamily\\^o}"},
            {U'û', "{\\rmfamily\\^u}"},
            {U'ä', "\\\"a"},
            {U'ë', "\\\"e"},
            {U'ï', "\\\"i"},
            {U'ö', "\\\"o"},
            {U'ü', "\\\"u"},
            {U'ÿ', "\\\"y"},
            {U'Ä', "\\\"A"},
            {U'Ö', "\\\"O"},
            {U'Ü', "\\\"U"},
            {U'ñ', "{\\rmfamily\\~n}"},
            {U'Ñ', "{\\rmfamily\\~N}"},
            {U'ç', "\\c{c}"},
            {U'Ç', "\\c{C}"},
            {U'å', "\\aa{}"},
            {U'Å', "\\AA{}"},
            {U'æ', "\\ae{}"},
            {U'Æ', "\\AE{}"},
            {U'ß', "\\ss{}"},
            {U'…', "\\dots{}"},
            {U'≡', "$\\equiv$"},
            {U'≤', "$\\le$"},
            {U'≥', "$\\ge$"},
            {U'±', "$\\pm$"},
            {U'∙', "$\\cdot$"},
            {U'²', "$^2$"},
            {U'│', "$|$"},
        };
        bool found = false;
        for (const auto& glyph : glyphs) {
            if (glyph.c == u) {
                out += glyph.latex;
                found = true;
                break;
            }
        }
        if (!found) {
            // Room for the longest case: [U+, eight hexadecimal digits, ] and the final null make
            // 13. A euro sign, not in the table, is written [U+20AC].
            char code[24];
            std::snprintf(code, sizeof code, "[U+%04X]",
                          static_cast<unsigned>(u == not_a_character ? 0xFFFD : u));
            out += code;
        }
    }
}

// The atoms go straight to the buffer, since the Output's escaper would spoil the TeX commands.
// Words within the formula get latex_escape whatever escaper the Output has.
void tex_formula(Output& out, const Formula& formula) {
    out.raw('$');
    tex_atoms(formula.atoms, out.buffer());
    out.raw('$');
}

// A piece that is neither Prose nor Formula would make std::get throw, not fail to compile.
void tex_line(Output& out, const Line& line) {
    for (const Piece& piece : line) {
        if (const Prose* prose = std::get_if<Prose>(&piece))
            out.text(prose->text);
        else
            tex_formula(out, std::get<Formula>(piece));
    }
}

}  // namespace document
