// The walk over a sheet, and a line as plain text.
#include "common/document/sheet.hpp"

#include <variant>

namespace document {

namespace {

// Whether the operation is set tight between its operands, as the screens
// set them: 2∙2, a*b, 10^(2d)/m; a + b is spaced.
bool tight(const Atom& atom) {
    return atom.text == "*" || atom.text == "∙" || atom.text == "/" || atom.text == "^";
}

// `raised`: within an exponent, where the screens set every operation
// tight: z^((p-1)/2).
void append_plain(std::string& out, const std::vector<Atom>& atoms, bool raised = false);

// A superscript as the screens' texts write one: ² for 2, else ^ and its
// exponent, in brackets when it is more than one atom.
void append_raised(std::string& out, const std::vector<Atom>& inner) {
    if (inner.size() == 1 && inner.front().kind == Atom::Kind::number && inner.front().text == "2") {
        out += "²";
        return;
    }
    out += '^';
    if (inner.size() != 1) out += '(';
    append_plain(out, inner, true);
    if (inner.size() != 1) out += ')';
}

void append_plain(std::string& out, const std::vector<Atom>& atoms, bool raised) {
    const Atom* before = nullptr;
    for (const Atom& atom : atoms) {
        bool space = before != nullptr;
        if (before != nullptr) {
            const Atom::Kind b = before->kind;
            if (b == Atom::Kind::open ||
                (b == Atom::Kind::operation && (before->prefix || raised || tight(*before))))
                space = false;
            if (b == Atom::Kind::number && atom.kind == Atom::Kind::identifier) space = false;  // 2d
        }
        switch (atom.kind) {
        case Atom::Kind::close:
        case Atom::Kind::punctuation:
        case Atom::Kind::superscript: space = false; break;
        case Atom::Kind::operation:
            if (raised || tight(atom)) space = false;
            break;
        case Atom::Kind::identifier:
        case Atom::Kind::number:
        case Atom::Kind::relation:
        case Atom::Kind::open:
        case Atom::Kind::text:
        case Atom::Kind::ellipsis:
        case Atom::Kind::modulus: break;
        }
        if (space) out += ' ';
        switch (atom.kind) {
        case Atom::Kind::superscript: append_raised(out, atom.inner); break;
        case Atom::Kind::modulus:
            out += "(mod ";
            append_plain(out, atom.inner);
            out += ')';
            break;
        case Atom::Kind::identifier:
        case Atom::Kind::number:
        case Atom::Kind::operation:
        case Atom::Kind::relation:
        case Atom::Kind::open:
        case Atom::Kind::close:
        case Atom::Kind::punctuation:
        case Atom::Kind::text:
        case Atom::Kind::ellipsis: out += atom.text; break;
        }
        before = &atom;
    }
}

}  // namespace

void render(const Sheet& sheet, SheetRenderer& renderer) {
    renderer.sheet_opening(sheet.title);
    for (const SheetBlock& block : sheet.blocks)
        std::visit([&renderer](const auto& b) { renderer.sheet_block(b); }, block);
    renderer.sheet_closing();
}

std::string plain_text(const Line& line, char formula_blank) {
    std::string out;
    for (const Piece& piece : line) {
        if (const Prose* prose = std::get_if<Prose>(&piece)) {
            out += prose->text;
            continue;
        }
        const std::size_t from = out.size();
        append_plain(out, std::get<Formula>(piece).atoms);
        for (std::size_t at = from; at < out.size(); ++at)
            if (out[at] == ' ') out[at] = formula_blank;
    }
    return out;
}

}  // namespace document
