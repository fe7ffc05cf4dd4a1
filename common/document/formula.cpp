// A formula's text as atoms, and prose with formulas as pieces
// (common/document/document.hpp): one pass over the text, each character
// class one rule.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "common/console/cp437.hpp"
#include "common/document/document.hpp"

namespace document {

namespace {

// ASCII only and independent of the locale, so the bytes of "≡" or "²" match neither test and
// reach the UTF-8 branch of append_atoms.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether an operand ends with the last atom: what follows it is a binary
// operation, not a sign.
bool operand_before(const std::vector<Atom>& atoms) {
    // At the start of a formula, or of the inside of a superscript or modulus, nothing precedes,
    // so a minus there is a sign.
    if (atoms.empty()) return false;
    switch (atoms.back().kind) {
    case Atom::Kind::identifier:
    case Atom::Kind::number:
    case Atom::Kind::close:
    case Atom::Kind::superscript:
    case Atom::Kind::ellipsis: return true;
    case Atom::Kind::operation:
    case Atom::Kind::relation:
    case Atom::Kind::open:
    case Atom::Kind::punctuation:
    case Atom::Kind::text:
    case Atom::Kind::modulus: return false;
    }
    return false;
}

// The index just past the bracket that closes the one at `open`, or npos.
std::size_t past_close(std::string_view text, std::size_t open) {
    // Only round brackets are counted. In "((p-1)/2)" from 0 the depth goes 1, 2, 1, 0 and the
    // result is 9, the length; text that ends first gives npos.
    int depth = 0;
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '(') ++depth;
        if (text[at] == ')' && --depth == 0) return at + 1;
    }
    return std::string_view::npos;
}

// Where "mod" starts, when the bracket at `open` begins "(mod ...)"; else npos.
std::size_t mod_after(std::string_view text, std::size_t open) {
    std::size_t at = open + 1;
    while (at < text.size() && text[at] == ' ') ++at;
    // The letter test keeps "(model" from being taken for a modulus, while "(mod 7)" and "( mod
    // p)" pass. Whether the bracket closes is not checked here, so the caller also asks
    // past_close.
    if (text.substr(at, 3) != "mod" || (at + 3 < text.size() && is_letter(text[at + 3])))
        return std::string_view::npos;
    return at;
}

}  // namespace

void append_atoms(std::string_view text, std::vector<Atom>& atoms) {
    // Local to the call, so bars inside a superscript or modulus pair up on their own. The atoms
    // already in the vector do count, though: the last one decides whether a sign or a word
    // continues it.
    bool bar_open = false;  // an absolute value's bar is open
    std::size_t at = 0;
    atoms.reserve(atoms.size() + text.size() / 2 + 1);
    auto add = [&atoms](Atom::Kind kind, std::string_view what) {
        Atom& atom = atoms.emplace_back();
        atom.kind = kind;
        atom.text = what;
    };
    while (at < text.size()) {
        const char c = text[at];
        const std::size_t start = at;
        // Blanks leave no atom, yet they still part tokens: "ab" is one word of text, "a b" two
        // identifiers.
        if (c == ' ') {
            ++at;
        } else if (is_letter(c)) {
            while (at < text.size() && is_letter(text[at])) ++at;
            // A single letter takes the primes after it, so "a'" is one identifier. Longer runs
            // are words, and primes after them are not taken in.
            if (at - start == 1) {
                while (at < text.size() && text[at] == '\'') ++at;
                add(Atom::Kind::identifier, text.substr(start, at - start));
            } else if (text.substr(start, at - start) == "mod") {
                // A bare "mod" is a binary operation, as in "a mod b". Being an operation, it also
                // makes a following "-5" a bracketed negative number.
                add(Atom::Kind::operation, "mod");
            } else if (!atoms.empty() && atoms.back().kind == Atom::Kind::text) {
                // Words one after the other are one text.
                atoms.back().text += ' ';
                atoms.back().text += text.substr(start, at - start);
            } else {
                add(Atom::Kind::text, text.substr(start, at - start));
            }
        } else if (is_digit(c) || ((c == '-' || c == '+') && at + 1 < text.size() && is_digit(text[at + 1]) &&
                                   !operand_before(atoms))) {
            // In "a-1" the identifier is an operand, so the minus fails the test above and becomes
            // an operation further down; in "= -1" it belongs to the number.
            const bool sign = !is_digit(c);
            for (++at; at < text.size() && is_digit(text[at]);) ++at;
            // A signed number after an operation is a factor in brackets: 1234*(-5678).
            const bool bracketed =
                sign && c == '-' && !atoms.empty() && atoms.back().kind == Atom::Kind::operation;
            // The brackets are atoms of their own, added only when the text has none: in "2*(-3)"
            // the last atom is the open bracket, not the operation, so nothing is doubled.
            if (bracketed) add(Atom::Kind::open, "(");
            add(Atom::Kind::number, text.substr(start, at - start));
            if (bracketed) add(Atom::Kind::close, ")");
        } else if (text.substr(at, 3) == "...") {
            // Tested before punctuation, which would otherwise split it into three full stops.
            at += 3;
            add(Atom::Kind::ellipsis, "...");
        } else if (c == '(' && mod_after(text, at) != std::string_view::npos &&
                   past_close(text, at) != std::string_view::npos) {
            const std::size_t end = past_close(text, at);
            const std::size_t mod = mod_after(text, at);
            Atom modulus{Atom::Kind::modulus, "mod"};
            // For "(mod p-1)" at 0, end is 9 and mod is 1, so the inner text is the 4 characters
            // from 4, " p-1"; its blank is dropped by the recursive call. With no closing bracket,
            // the "(" is read as a plain one.
            append_atoms(text.substr(mod + 3, end - 1 - (mod + 3)), modulus.inner);
            atoms.push_back(std::move(modulus));
            at = end;
        } else if (c == '^' && at + 1 < text.size() && text[at + 1] == '(' &&
                   past_close(text, at + 1) != std::string_view::npos) {
            // ^(...): the exponent it stands for, its brackets dropped.
            const std::size_t end = past_close(text, at + 1);
            Atom raised{Atom::Kind::superscript, ""};
            // For "^((p-1)/2)" at 0, end is 10 and the inner text is the 7 characters from 2,
            // "(p-1)/2". A "^" without a closed bracket after it, as in "a^2", stays an operation.
            append_atoms(text.substr(at + 2, end - 1 - (at + 2)), raised.inner);
            atoms.push_back(std::move(raised));
            at = end;
        } else if (c == '(' || c == '[') {
            ++at;
            add(Atom::Kind::open, text.substr(start, 1));
        } else if (c == ')' || c == ']') {
            ++at;
            add(Atom::Kind::close, text.substr(start, 1));
        } else if (c == ',' || c == '.' || c == ':' || c == ';' || c == '?' || c == '!') {
            ++at;
            add(Atom::Kind::punctuation, text.substr(start, 1));
        } else {
            // Reads one whole character and moves `at` past it; the slice below and the progress
            // of the loop both depend on that.
            const char32_t u = next_utf8(text, at);
            const std::string_view one = text.substr(start, at - start);
            if (u == U'²') {
                atoms.push_back({Atom::Kind::superscript, "", false, {{Atom::Kind::number, "2"}}});
            } else if (u == '|' || u == U'│') {
                // The same glyph opens and closes, so bars simply alternate. The closing one
                // counts as an operand, which makes the minus in "|a|-1" binary.
                add(bar_open ? Atom::Kind::close : Atom::Kind::open, one);
                bar_open = !bar_open;
            } else if (u == '=' || u == '<' || u == '>' || u == U'≡' || u == U'≤' || u == U'≥') {
                add(Atom::Kind::relation, one);
            } else if (u == '*' || u == U'∙' || u == '+' || u == '-' || u == '/' || u == U'±' || u == '^') {
                // Must be worked out before add: afterwards the last atom would be this operation
                // itself, and each operator would look like a prefix.
                const bool prefix = !operand_before(atoms);
                add(Atom::Kind::operation, one);
                atoms.back().prefix = prefix;
            } else {
                add(Atom::Kind::text, one);
            }
        }
    }
}

void append_pieces(std::string_view text, Line& line) {
    bool formula = false;
    // The bound includes text.size() so that an empty text or one ending in "$" still gets a last,
    // empty piece; at = dollar + 1 then passes the end and stops the loop.
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t dollar = text.find('$', at);
        if (dollar == std::string_view::npos) dollar = text.size();
        const std::string_view piece = text.substr(at, dollar - at);
        if (formula) {
            Formula f;
            append_atoms(piece, f.atoms);
            // An empty formula is dropped but still flips the state, so "a$$b" becomes the single
            // prose "ab".
            if (!f.atoms.empty()) line.emplace_back(std::move(f));
        } else if (!piece.empty()) {
            // Prose joins the prose that ends the line, also across calls, so pieces added in
            // several calls do not leave two proses side by side.
            if (!line.empty() && std::holds_alternative<Prose>(line.back()))
                std::get<Prose>(line.back()).text += piece;
            else
                line.emplace_back(Prose{std::string(piece)});
        }
        // Each "$" switches between prose and formula, starting in prose on each call; after an
        // unpaired one the rest of the text is read as a formula.
        formula = !formula;
        at = dollar + 1;
    }
}

}  // namespace document
