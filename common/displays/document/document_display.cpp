/*
 * Turns the marks of a run into a document in HTML, LaTeX or Markdown. marked() gathers pieces
 * into a line and lines or table rows into a block, and finish_block renders the block into one
 * string of the last section. Rendering goes from pieces to tokens, from tokens to stretches of
 * prose and mathematics, and from these to escaped text, TeX or MathML. A change of block has to
 * flush the line first and finish the block second, or a half-written line lands in the wrong
 * block. After close() further marks are ignored.
 */
#include "common/displays/document/document_display.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <utility>

#include "common/console/cp437.hpp"

namespace {

using Piece = DocumentDisplay::Piece;
using Line = DocumentDisplay::Line;

// ---- The pieces of a line as tokens of prose and mathematics ----

struct Token {
    // An ident is one letter with its primes, so k' is one; two letters or more make a word. A sup
    // keeps its content in `inner` and leaves `text` empty; an align has neither.
    enum class Kind {
        word,
        ident,
        number,
        op,
        open,
        close,
        punct,
        space,
        sup,
        ellipsis,
        mod,
        align,
        other
    } kind;
    std::string text;            // an ident's primes included
    std::vector<Token> inner{};  // a superscript's tokens
    int spaces = 0;              // of a space: how many blanks
};

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Takes off blanks only, not tabs or line ends. A text of nothing but blanks comes back empty,
// which callers use as their test for a blank piece.
std::string trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

// Appends to `out` and moves `at` forward in each branch, so the loop ends for any input. The
// order of the branches counts: "..." has to be tried before the single full stop, and ^( before
// the branch for other characters.
void scan(std::string_view text, std::vector<Token>& out) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == ' ') {
            int n = 0;
            while (at < text.size() && text[at] == ' ') ++at, ++n;
            out.push_back({Token::Kind::space, " ", {}, n});
        } else if (is_letter(c)) {
            std::size_t start = at;
            while (at < text.size() && is_letter(text[at])) ++at;
            // Counted before hyphens and primes are taken in, so that x-y stays a difference of
            // two letters while "non-negative" becomes one word, and k' with its one letter is
            // still an ident.
            const std::size_t letters = at - start;
            // A hyphenated word ("non-negative") is one word.
            while (letters > 1 && at + 1 < text.size() && text[at] == '-' && is_letter(text[at + 1]))
                for (++at; at < text.size() && is_letter(text[at]);) ++at;
            while (at < text.size() && text[at] == '\'') ++at;
            std::string word(text.substr(start, at - start));
            if (word == "mod")
                out.push_back({Token::Kind::mod, word});
            else
                out.push_back({letters == 1 ? Token::Kind::ident : Token::Kind::word, word});
        } else if (is_digit(c)) {
            std::size_t start = at;
            while (at < text.size() && is_digit(text[at])) ++at;
            out.push_back({Token::Kind::number, std::string(text.substr(start, at - start))});
        } else if (text.substr(at, 3) == "...") {
            at += 3;
            out.push_back({Token::Kind::ellipsis, "..."});
        } else if (c == '^' && at + 1 < text.size() && text[at + 1] == '(') {
            // ^(...) as the exponent it stands for, its outer brackets dropped.
            std::size_t close = at + 1;
            // Counts nested brackets, so that in 2^((p-1)/2) the first closing bracket only brings
            // the depth from 2 to 1 and the last one ends the exponent, leaving (p-1)/2 as its
            // content.
            int depth = 0;
            for (; close < text.size(); ++close) {
                if (text[close] == '(') ++depth;
                if (text[close] == ')' && --depth == 0) break;
            }
            // No bracket closes the exponent: the caret becomes an operator by itself, and the
            // bracket after it is read as an ordinary one on the next turn.
            if (close == text.size()) {
                out.push_back({Token::Kind::op, "^"});
                ++at;
                continue;
            }
            Token sup{Token::Kind::sup, ""};
            // The content starts after the two characters ^( and stops before the closing bracket:
            // for ^(12) at 0 the bracket is at 4, which gives 2 characters from 2 on.
            scan(text.substr(at + 2, close - at - 2), sup.inner);
            out.push_back(std::move(sup));
            at = close + 1;
        } else if (c == ',' || c == '.' || c == ':' || c == ';' || c == '!' || c == '?') {
            out.push_back({Token::Kind::punct, std::string(1, c)});
            ++at;
        } else if (c == '(' || c == '[') {
            out.push_back({Token::Kind::open, std::string(1, c)});
            ++at;
        } else if (c == ')' || c == ']') {
            out.push_back({Token::Kind::close, std::string(1, c)});
            ++at;
        } else {
            std::size_t start = at;
            // next_utf8 moves `at` past a malformed sequence too. Its bytes are kept as they came,
            // in a token that counts as prose.
            char32_t u = next_utf8(text, at);
            std::string one(text.substr(start, at - start));
            if (u == U'²') {
                // The same form as a raised exponent, so p² and p^(2) come out alike.
                out.push_back({Token::Kind::sup, "", {{Token::Kind::number, "2"}}});
            } else if (u == '=' || u == '<' || u == '>' || u == '*' || u == '+' || u == '-' || u == '/' ||
                       u == U'≡' || u == U'≤' || u == U'∙' || u == U'│' || u == U'±') {
                out.push_back({Token::Kind::op, one});
            } else {
                out.push_back({Token::Kind::other, one});
            }
        }
    }
}

std::vector<Token> tokenize(const Line& line) {
    std::vector<Token> out;
    for (const Piece& piece : line) {
        switch (piece.kind) {
        case Piece::Kind::text: scan(piece.text, out); break;
        // A value becomes one token without being scanned, so that -3 stays a single number
        // instead of a minus sign and a 3. The blanks that padded it on the screen go here.
        case Piece::Kind::value: out.push_back({Token::Kind::number, trimmed(piece.text)}); break;
        case Piece::Kind::exponent:
            out.push_back({Token::Kind::sup, "", {{Token::Kind::number, trimmed(piece.text)}}});
            break;
        case Piece::Kind::align: out.push_back({Token::Kind::align, ""}); break;
        }
    }
    return out;
}

// These tokens end a formula. A blank is not among them, since it may stand inside a formula as
// well as between words.
bool is_prose(const Token& t) {
    return t.kind == Token::Kind::word || t.kind == Token::Kind::punct || t.kind == Token::Kind::other;
}

// Compares whole strings, since ≡ and ≤ take several bytes in UTF-8.
bool is_relation(const Token& t) {
    return t.kind == Token::Kind::op &&
           (t.text == "=" || t.text == "<" || t.text == ">" || t.text == "≡" || t.text == "≤");
}

// Whether a run of tokens between prose is mathematics: a lone letter or a
// bracket is prose ("a quotient", "(assuming").
bool is_maths(const std::vector<Token>& run) {
    for (const Token& t : run) {
        switch (t.kind) {
        case Token::Kind::number:
        case Token::Kind::op:
        case Token::Kind::sup:
        case Token::Kind::ellipsis:
        case Token::Kind::mod: return true;
        case Token::Kind::ident:
            if (t.text.size() > 1) return true;  // primed
            break;
        default: break;
        }
    }
    return false;
}

// `tokens` is never empty: segments adds a segment only together with its first token, and
// render_tokens reads the front without a test.
struct Segment {
    bool maths;
    std::vector<Token> tokens;
};

// Prose and mathematics in turn; the blanks around a formula are prose.
std::vector<Segment> segments(const std::vector<Token>& tokens) {
    std::vector<Segment> out;
    // Joins neighbouring prose into one segment, so two prose segments never follow each other and
    // the text is escaped in one go.
    auto add_prose = [&](const Token& t) {
        if (out.empty() || out.back().maths) out.push_back({false, {}});
        out.back().tokens.push_back(t);
    };
    std::size_t i = 0;
    while (i < tokens.size()) {
        if (is_prose(tokens[i])) {
            add_prose(tokens[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < tokens.size() && !is_prose(tokens[end])) ++end;
        // Narrows the stretch between prose tokens to `first`..`last`, without the blanks at its
        // ends. Those are handed to the prose before and after, so the space around a formula
        // survives; a stretch of blanks alone leaves nothing between the two.
        std::size_t first = i, last = end;
        while (first < last && tokens[first].kind == Token::Kind::space) ++first;
        while (last > first && tokens[last - 1].kind == Token::Kind::space) --last;
        // Two operands with only a blank between are two formulae
        // ("k = 4 m = 1"), not a product.
        for (std::size_t j = i; j < first; ++j) add_prose(tokens[j]);
        std::size_t split = first;
        while (split < last) {
            std::size_t stop = split + 1;
            // In "k = 4 m = 1" the blanks beside the equals signs have an operator on one side and
            // are passed over; the one between 4 and m has an operand on both sides and ends the
            // run. In "5 (mod 7)" a bracket follows the blank, so the formula stays whole.
            for (; stop < last; ++stop) {
                if (tokens[stop].kind != Token::Kind::space || stop + 1 >= last) continue;
                const Token::Kind before = tokens[stop - 1].kind, after = tokens[stop + 1].kind;
                if ((before == Token::Kind::number || before == Token::Kind::ident ||
                     before == Token::Kind::sup || before == Token::Kind::close) &&
                    (after == Token::Kind::number || after == Token::Kind::ident))
                    break;
            }
            std::vector<Token> run(tokens.begin() + static_cast<std::ptrdiff_t>(split),
                                   tokens.begin() + static_cast<std::ptrdiff_t>(stop));
            if (is_maths(run))
                out.push_back({true, std::move(run)});
            else
                for (const Token& t : run) add_prose(t);
            // The blank that parted two formulae goes out as prose, so they don't touch in the
            // document.
            if (stop < last) add_prose(tokens[stop]);
            split = stop + 1;
        }
        for (std::size_t j = last; j < end; ++j) add_prose(tokens[j]);
        i = end;
    }
    return out;
}

// ---- Escaping ----

std::string html_escape(std::string_view text) {
    // Works on one character at a time, so the ampersand of an entity just written is not escaped
    // again. Bytes outside ASCII pass unchanged.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// LaTeX text in the OT1 encoding of plain pdflatex: its specials as commands
// or mathematics (no TS1 glyph, whose fonts the base packages lack), the
// screen's glyphs as mathematics, any other character beyond ASCII by its
// code point (no font of the base packages has them all).
std::string latex_escape(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        // The cast is needed where char is signed: a byte of a longer UTF-8 sequence would be
        // negative there and pass for ASCII.
        if (static_cast<unsigned char>(c) < 0x80) {
            ++at;
            switch (c) {
            case '\\': out += "$\\backslash$"; break;
            case '{': out += "\\{"; break;
            case '}': out += "\\}"; break;
            case '$': out += "$\\$$"; break;
            case '&': out += "\\&"; break;
            case '#': out += "\\#"; break;
            case '%': out += "\\%"; break;
            case '_': out += "\\_"; break;
            case '^': out += "\\^{}"; break;
            case '~': out += "\\~{}"; break;
            case '<': out += "$<$"; break;
            case '>': out += "$>$"; break;
            case '|': out += "$|$"; break;
            case '"': out += "{\\char34}"; break;
            case '-': out += "-{}"; break;  // no -- or --- ligature
            case '\'': out += "'{}"; break;
            case '`': out += "`{}"; break;
            default:
                if (static_cast<unsigned char>(c) < 32)
                    out += ' ';
                else
                    out += c;
            }
            continue;
        }
        char32_t u = next_utf8(text, at);
        switch (u) {
        case U'≡': out += "$\\equiv$"; break;
        case U'≤': out += "$\\le$"; break;
        case U'│': out += "$|$"; break;
        case U'²': out += "$^2$"; break;
        case U'±': out += "$\\pm$"; break;
        case U'∙': out += "$\\cdot$"; break;
        default: {
            // Room for the longest result: not_a_character gives [U+FFFFFFFF], 12 characters and
            // the terminating zero.
            char code[24];
            std::snprintf(code, sizeof code, "[U+%04X]", static_cast<unsigned>(u));
            out += code;
        }
        }
    }
    return out;
}

// CommonMark: every ASCII punctuation character that could start markup,
// escaped by a backslash.
std::string markdown_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Goes byte by byte, which leaves UTF-8 intact, as no byte of a longer sequence equals an
        // ASCII character. Control characters, line ends among them, become blanks, so escaped
        // text stays on one line.
        if (std::string_view("\\`*_{}[]<>#+-!|$~&^").find(c) != std::string_view::npos) out += '\\';
        if (static_cast<unsigned char>(c) < 32)
            out += ' ';
        else
            out += c;
    }
    return out;
}

// A code span that holds any text: a fence longer than every run of
// backticks inside, and blanks inside it when the text touches one.
std::string markdown_code(std::string_view text) {
    // For a``b the longest run is 2, so the fence is three backticks and the two inside cannot
    // close the span.
    std::size_t longest = 0, run = 0;
    std::string clean;
    for (char c : text) {
        clean += static_cast<unsigned char>(c) < 32 ? ' ' : c;
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    if (clean.empty()) clean = " ";
    std::string fence(longest + 1, '`');
    // Markdown takes one blank off each end of a code span that has one at both ends. The padding
    // gives it those to take, so blanks that belong to the text stay.
    bool pad = clean.front() == '`' || clean.back() == '`' || clean.front() == ' ' || clean.back() == ' ';
    return fence + (pad ? " " : "") + clean + (pad ? " " : "") + fence;
}

std::string prose_escape(DocumentFormat format, std::string_view text) {
    switch (format) {
    case DocumentFormat::html: return html_escape(text);
    case DocumentFormat::latex: return latex_escape(text);
    case DocumentFormat::markdown: return markdown_escape(text);
    }
    return {};
}

// ---- Mathematics: TeX (LaTeX and Markdown) and MathML (HTML) ----

std::string tex_op(const std::string& op) {
    // Commands come without a blank after them; tex_maths puts one before whatever follows, so
    // that \cdot and k don't run together into an unknown command.
    if (op == "≡") return "\\equiv";
    if (op == "≤") return "\\le";
    if (op == "*" || op == "∙") return "\\cdot";
    if (op == "│") return "|";
    if (op == "±") return "\\pm";
    // A caret left without its exponent. Written as it is, it would make TeX raise whatever comes
    // next.
    if (op == "^") return "\\wedge";
    return op;
}

std::string tex_maths(const std::vector<Token>& tokens);

// The index just past the bracket that closes the one at `open`.
std::size_t past_close(const std::vector<Token>& tokens, std::size_t open) {
    // Round and square brackets count alike, so a half-open range such as [0, p) closes too. Where
    // nothing closes the bracket the result is the number of tokens, which is also what a bracket
    // closed by the last token gives.
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].kind == Token::Kind::open) ++depth;
        if (tokens[i].kind == Token::Kind::close && --depth == 0) return i + 1;
    }
    return tokens.size();
}

// "(mod p)": the opening bracket at i, then mod.
bool is_mod_at(const std::vector<Token>& tokens, std::size_t i) {
    if (tokens[i].kind != Token::Kind::open || tokens[i].text != "(") return false;
    std::size_t j = i + 1;
    while (j < tokens.size() && tokens[j].kind == Token::Kind::space) ++j;
    // past_close gives the same index for an unclosed bracket as for one closed at the very end,
    // so the token before that index is looked at too.
    return j < tokens.size() && tokens[j].kind == Token::Kind::mod &&
           past_close(tokens, i) <= tokens.size() &&
           tokens[past_close(tokens, i) - 1].kind == Token::Kind::close;
}

// The tokens between mod and the closing bracket. Call it only where is_mod_at holds, with `end`
// from past_close: the search for mod has no bound of its own.
std::vector<Token> inside_mod(const std::vector<Token>& tokens, std::size_t i, std::size_t end) {
    std::size_t j = i + 1;
    while (tokens[j].kind != Token::Kind::mod) ++j;
    return {tokens.begin() + static_cast<std::ptrdiff_t>(j + 1),
            tokens.begin() + static_cast<std::ptrdiff_t>(end - 1)};
}

std::string tex_maths(const std::vector<Token>& tokens) {
    std::string out;
    bool last_sup = false;
    auto add = [&](const std::string& s) {
        // The blank means nothing to TeX in mathematics except that it ends a command name. A
        // superscript doesn't go through here and so follows its base directly.
        if (!out.empty() && out.back() != ' ' && out.back() != '{') out += ' ';
        out += s;
        last_sup = false;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case Token::Kind::space:
        case Token::Kind::align: break;
        case Token::Kind::sup:
            // TeX refuses a second superscript on one base, so an empty group serves as the base
            // of the next: x with 2 and then 3 gives x^{2}{}^{3}. A formula that begins with an
            // exponent gets an empty base likewise.
            if (out.empty() || last_sup) out += "{}";
            out += "^{" + tex_maths(t.inner) + "}";
            last_sup = true;
            break;
        case Token::Kind::ellipsis: add("\\ldots"); break;
        case Token::Kind::mod: add("\\bmod"); break;
        case Token::Kind::op: add(tex_op(t.text)); break;
        case Token::Kind::open:
            if (is_mod_at(tokens, i)) {
                std::size_t end = past_close(tokens, i);
                // \pmod writes the brackets and the word itself, so only what follows mod is
                // passed on.
                add("\\pmod{" + tex_maths(inside_mod(tokens, i, end)) + "}");
                // The loop's own step then moves past the closing bracket, which is already dealt
                // with.
                i = end - 1;
            } else {
                add(t.text);
            }
            break;
        case Token::Kind::word:
        case Token::Kind::other:
        case Token::Kind::punct: add("\\text{" + latex_escape(t.text) + "}"); break;
        default: add(t.text);
        }
    }
    return out;
}

// The result goes between tags as it is, so the two angle signs have to come back escaped.
std::string mathml_op(const std::string& op) {
    if (op == "*" || op == "∙") return "⋅";
    if (op == "-") return "−";
    if (op == "│") return "|";
    if (op == "<") return "&lt;";
    if (op == ">") return "&gt;";
    return op;
}

// The items of a formula, each one MathML element.
void mathml_items(const std::vector<Token>& tokens, std::vector<std::string>& items,
                  std::vector<int>* depths) {
    // Brackets open at this level. The bracket pair of a (mod p) is not counted, since the whole
    // of it becomes one item.
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        std::string item;
        switch (t.kind) {
        case Token::Kind::space:
        case Token::Kind::align: continue;
        case Token::Kind::sup: {
            std::vector<std::string> inner;
            mathml_items(t.inner, inner, nullptr);
            // MathML wraps the base inside the superscript element, so the item already written is
            // taken back and put in. After a bracketed group that is the closing bracket alone,
            // which then carries the exponent.
            std::string base = "<mrow></mrow>";
            if (!items.empty()) {
                base = items.back();
                items.pop_back();
                // `depths` has one entry for each item, so it loses one whenever `items` does. In
                // spite of its name it holds flags: 1 where a wrap is allowed before the item.
                if (depths) depths->pop_back();
            }
            item = "<msup>" + base + "<mrow>";
            for (const std::string& s : inner) item += s;
            item += "</mrow></msup>";
            break;
        }
        case Token::Kind::number: item = "<mn>" + html_escape(t.text) + "</mn>"; break;
        case Token::Kind::ident: {
            std::string letter = html_escape(t.text.substr(0, 1));
            // An ident is one ASCII letter and then only primes, so what is left of its size is
            // their number: k'' has 2.
            std::size_t primes = t.text.size() - 1;
            item = "<mi>" + letter + "</mi>";
            if (primes > 0) {
                std::string marks;
                for (std::size_t p = 0; p < primes; ++p) marks += "′";
                item = "<msup>" + item + "<mo>" + marks + "</mo></msup>";
            }
            break;
        }
        case Token::Kind::ellipsis: item = "<mo>…</mo>"; break;
        case Token::Kind::mod: item = "<mo lspace=\"0.3em\" rspace=\"0.3em\">mod</mo>"; break;
        case Token::Kind::op:
            // Absolute-value bars hug their contents.
            item =
                t.text == "│" ? "<mo lspace=\"0\" rspace=\"0\">|</mo>" : "<mo>" + mathml_op(t.text) + "</mo>";
            break;
        case Token::Kind::open:
            if (is_mod_at(tokens, i)) {
                std::size_t end = past_close(tokens, i);
                std::vector<std::string> inner;
                // Collected without flags, because the result becomes part of a single item and no
                // wrap can fall inside it.
                mathml_items(inside_mod(tokens, i, end), inner, nullptr);
                item =
                    "<mspace width=\"0.5em\"></mspace><mo form=\"prefix\" stretchy=\"false\" lspace=\"0\" "
                    "rspace=\"0\">(</mo><mi>mod</mi>"
                    "<mspace width=\"0.35em\"></mspace>";
                for (const std::string& s : inner) item += s;
                item += "<mo form=\"postfix\" stretchy=\"false\" lspace=\"0\" rspace=\"0\">)</mo>";
                i = end - 1;
            } else {
                item = "<mo form=\"prefix\" stretchy=\"false\" lspace=\"0\" rspace=\"0\">" + t.text + "</mo>";
                // Raised before `breaks` is worked out below, so a plain opening bracket finds at
                // least 1 after a balanced start and allows no wrap, while (mod p), which leaves
                // the depth alone, allows one outside brackets.
                ++depth;
            }
            break;
        case Token::Kind::close:
            item = "<mo form=\"postfix\" stretchy=\"false\" lspace=\"0\" rspace=\"0\">" + t.text + "</mo>";
            --depth;
            break;
        default: item = "<mtext>" + html_escape(t.text) + "</mtext>";
        }
        // Where a long formula may wrap: before a relation, a binary
        // operation or (mod p), outside brackets.
        const bool breaks = depth == 0 && (is_relation(t) || t.kind == Token::Kind::open ||
                                           (t.kind == Token::Kind::op && (t.text == "*" || t.text == "∙" ||
                                                                          t.text == "+" || t.text == "-")));
        items.push_back(std::move(item));
        if (depths) depths->push_back(breaks ? 1 : 0);
    }
}

// A formula as MathML, one <math> from each relation or operation on, so
// that a long one can wrap there (a <math> itself never wraps).
std::string mathml(const std::vector<Token>& tokens, bool wraps = true) {
    std::vector<std::string> items;
    std::vector<int> relation;
    mathml_items(tokens, items, &relation);
    std::string out, chunk;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The flag of the first item has no effect, as there is nothing to close before it. The
        // formula a ≡ b + c goes out as three pieces: a, then ≡ b, then + c.
        if (wraps && relation[i] && !chunk.empty()) {
            out += "<math>" + chunk + "</math><wbr>";
            chunk.clear();
        }
        chunk += items[i];
    }
    if (!chunk.empty()) out += "<math>" + chunk + "</math>";
    return out;
}

// A run of blanks shrinks to one, whatever its length on the screen. An align token has an empty
// text and so leaves no trace.
std::string prose_text(const std::vector<Token>& tokens) {
    std::string text;
    for (const Token& t : tokens) text += t.kind == Token::Kind::space ? " " : t.text;
    return text;
}

// A line (or a cell) of prose and formulae in the format's own markup. A
// cell of lined-up steps keeps each formula whole: its table scrolls instead.
std::string render_tokens(DocumentFormat format, const std::vector<Token>& tokens, bool wraps = true) {
    std::string out;
    // Set by each segment for the next one. Only a word gets the extra blank; a comma or full stop
    // stays close to its formula.
    bool after_maths = false;
    for (const Segment& s : segments(tokens)) {
        // "(mod 17)has order": a formula never runs into a word.
        if (after_maths && !s.maths && s.tokens.front().kind == Token::Kind::word) out += ' ';
        after_maths = s.maths;
        if (!s.maths)
            out += prose_escape(format, prose_text(s.tokens));
        else if (format == DocumentFormat::html)
            out += mathml(s.tokens, wraps);
        else
            out += "$" + tex_maths(s.tokens) + "$";
    }
    return trimmed(out);
}

// A cell of Markdown's aligned steps: all of it TeX mathematics.
std::string tex_cell(const std::vector<Token>& tokens) {
    std::string out;
    for (const Segment& s : segments(tokens)) {
        if (s.maths) {
            out += tex_maths(s.tokens);
        } else {
            std::string text = prose_text(s.tokens);
            // Blanks between two formulae are left out here. Other prose keeps the blanks at its
            // ends, since inside \text they are shown and part the words from the mathematics.
            if (trimmed(text).empty()) continue;
            out += "\\text{" + latex_escape(text) + "}";
        }
    }
    return trimmed(out);
}

// A label of the table's columns: a letter of the mathematics.
std::string render_label(DocumentFormat format, std::string_view text) {
    std::vector<Token> tokens;
    scan(text, tokens);
    // In HTML a plain variable, which every reader of a table header names.
    if (format == DocumentFormat::html) {
        std::string label = html_escape(text);
        // Ends because the prime put in holds no apostrophe itself.
        for (std::size_t at; (at = label.find('\'')) != std::string::npos;) label.replace(at, 1, "′");
        return "<var>" + label + "</var>";
    }
    return "$" + tex_maths(tokens) + "$";
}

std::string render_text(DocumentFormat format, std::string_view text) {
    std::vector<Token> tokens;
    scan(text, tokens);
    return render_tokens(format, tokens);
}

// The cells of the lines of a block of steps: columns held by two blanks or
// more, and the remembered column, which lines up across the lines.
std::vector<std::vector<std::vector<Token>>> step_cells(const std::vector<Line>& lines) {
    // `align_at` runs parallel to `rows`: the index of the cell at the remembered column, or -1
    // for a line without one. Where a line has several such marks the last counts.
    std::vector<std::vector<std::vector<Token>>> rows;
    std::vector<int> align_at;
    for (const Line& line : lines) {
        std::vector<Token> tokens = tokenize(line);
        std::vector<std::vector<Token>> cells(1);
        int aligned = -1;
        bool started = false;
        for (Token& t : tokens) {
            if (t.kind == Token::Kind::align) {
                // An empty cell opened by the blanks just before is used again, so blanks followed
                // by the mark make one new column, not two. A line that starts with the mark
                // leaves its first cell empty.
                if (!started || !cells.back().empty()) cells.emplace_back();
                aligned = static_cast<int>(cells.size()) - 1;
                started = true;
            } else if (t.kind == Token::Kind::space && t.spaces >= 2 && started) {
                // Blanks ahead of the first token are dropped, and a single blank stays inside its
                // cell; two or more after the line has started begin another cell.
                if (!cells.back().empty()) cells.emplace_back();
            } else if (t.kind != Token::Kind::space || started) {
                cells.back().push_back(std::move(t));
                started = true;
            }
        }
        while (cells.size() > 1 && cells.back().empty()) cells.pop_back();
        rows.push_back(std::move(cells));
        align_at.push_back(aligned);
    }
    const int widest = *std::max_element(align_at.begin(), align_at.end());
    // Empty cells go in before the remembered column until it has the same index in every line
    // that has one. With the indices 2 and 1, the second line gets one empty cell at index 1, and
    // its aligned cell moves to 2.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (align_at[r] > 0 && align_at[r] < widest)
            rows[r].insert(rows[r].begin() + align_at[r], static_cast<std::size_t>(widest - align_at[r]), {});
    }
    return rows;
}

// The class names are the ones emit_question and finish_block write, so a change of name has to be
// made in both places. A wide block scrolls inside its own box on the screen and shows in full in
// print.
const char* const html_style = R"(:root{color-scheme:light dark}
body{margin:0;font:1rem/1.6 system-ui,sans-serif;overflow-wrap:break-word}
main{max-width:46rem;margin:0 auto;padding:1rem}
h1{font-size:1.4rem;margin:0 0 1rem}
h2{font-size:1.1rem;margin:1.25rem 0 .5rem}
p{margin:0 0 .9rem}
math{font-size:1.05em}
var{font-family:serif;font-size:1.1em}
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
.passes{font-size:8.5pt}.passes th,.passes td{padding:.1em .4em}.steps{font-size:9.5pt}.steps td{padding-right:.8em}
.steps,.passes,.conclusion,.question{break-inside:avoid}}
)";

}  // namespace

std::string document_opening(DocumentFormat format, std::string_view title) {
    switch (format) {
    case DocumentFormat::html:
        return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
               html_escape(title) + "</title>\n<style>\n" + html_style +
               "</style>\n</head>\n<body>\n<main>\n<h1>" + html_escape(title) + "</h1>\n";
    // TeX measures the margin from a point one inch in, hence the subtraction: on A4 it is (210 -
    // 160) / 2 - 25.4 = -0.4 mm. The penalties of 10000 forbid hyphenation, and ragged lines take
    // up the space that this leaves.
    case DocumentFormat::latex:
        // The text 160 mm wide and centred, on A4 and Letter alike.
        return "\\documentclass{article}\n\\usepackage{amsmath}\n\\setlength{\\textwidth}{160mm}\n"
               "\\setlength{\\oddsidemargin}{\\dimexpr(\\paperwidth-\\textwidth)/2-1in\\relax}\n"
               "\\setlength{\\evensidemargin}{\\oddsidemargin}\n\\setlength{\\parindent}{0pt}\n"
               "\\setlength{\\emergencystretch}{3em}\n\\hyphenpenalty=10000\n\\exhyphenpenalty="
               "10000\n\\begin{document}\n\\raggedright\n\\section*{" +
               latex_escape(title) + "}\n\n";
    case DocumentFormat::markdown: return "# " + markdown_escape(title) + "\n\n";
    }
    return {};
}

std::string document_closing(DocumentFormat format) {
    switch (format) {
    case DocumentFormat::html: return "</main>\n</body>\n</html>\n";
    case DocumentFormat::latex: return "\\end{document}\n";
    case DocumentFormat::markdown: return {};
    }
    return {};
}

std::string DocumentDisplay::body() const {
    std::string out;
    // Falls only after a section with content, so an empty section in front brings no rule to the
    // top of the document. HTML needs no such rule, since its style draws a border between
    // sections.
    bool first = true;
    for (const std::vector<std::string>& section : sections_) {
        if (section.empty()) continue;
        switch (format_) {
        case DocumentFormat::html: out += "<section>\n"; break;
        case DocumentFormat::latex:
            if (!first) out += "\\medskip\\noindent\\rule{\\linewidth}{0.4pt}\\par\\medskip\n\n";
            break;
        case DocumentFormat::markdown:
            if (!first) out += "* * *\n\n";
            break;
        }
        for (const std::string& block : section) out += block;
        if (format_ == DocumentFormat::html) out += "</section>\n";
        first = false;
    }
    return out;
}

// Can be called before the run is over, and then holds the finished blocks only. The state isn't
// changed, so take_fragments is not affected.
std::string DocumentDisplay::document(std::string_view title) const {
    std::string text = document_opening(format_, title) + body() + document_closing(format_);
    while (text.size() > 1 && text.ends_with("\n\n")) text.pop_back();  // one line end at the end
    return text;
}

// Gives each finished block once, with the index of its section. taken_section_ and taken_block_
// remember the place between calls.
std::vector<DocumentDisplay::Fragment> DocumentDisplay::take_fragments() {
    std::vector<Fragment> out;
    for (; taken_section_ < sections_.size(); ++taken_section_, taken_block_ = 0) {
        const std::vector<std::string>& section = sections_[taken_section_];
        for (; taken_block_ < section.size(); ++taken_block_)
            out.push_back({static_cast<int>(taken_section_), section[taken_block_]});
        // Stays on the last section instead of stepping past it, because it may still grow: with
        // sections of 3 and 1 blocks the place is then section 1, block 1, where the next block
        // will appear.
        if (taken_section_ + 1 == sections_.size()) break;
    }
    return out;
}

// A question goes before a pause if both are open. The prompt and the hint are handed out as the
// marks gave them, not rendered.
DocumentDisplay::Waiting DocumentDisplay::waiting() const {
    if (closed_) return {};
    if (in_question_) return {Waiting::For::question, prompt_, hint_};
    if (in_pause_) return {Waiting::For::pause, {}, {}};
    return {};
}

// Needs at least one section to exist; the place of a block is settled at the moment it is
// finished.
void DocumentDisplay::emit(std::string text) { sections_.back().push_back(std::move(text)); }

// Text that arrives in several marks is joined, so that a word or a ^(...) split between them is
// still scanned as a whole. Values, exponents and column marks each stay a piece of their own.
void DocumentDisplay::add_piece(Piece::Kind kind, std::string_view text) {
    if (kind == Piece::Kind::text && !line_.empty() && line_.back().kind == Piece::Kind::text)
        line_.back().text += text;
    else
        line_.push_back({kind, std::string(text)});
}

void DocumentDisplay::end_of_line() {
    // A column mark does not make a line count as written, nor does a value of blanks alone.
    bool blank = true;
    for (const Piece& piece : line_)
        if (piece.kind != Piece::Kind::align && !trimmed(piece.text).empty()) blank = false;
    if (blank) {
        line_.clear();
        // A blank line ends a paragraph. In steps and in a conclusion it is dropped and the block
        // goes on.
        if (block_ == Block::paragraph) finish_block();
        return;
    }
    if (block_ == Block::none) block_ = Block::paragraph;
    lines_.push_back(std::move(line_));
    // A moved-from vector is valid but its content is unspecified, so it is cleared before the
    // next line is gathered in it.
    line_.clear();
}

// Called before a block ends or changes, so that a line or table row without its line end still
// goes into the block it was written in.
void DocumentDisplay::flush_line() {
    if (!line_.empty()) end_of_line();
    if (!row_.empty()) rows_.push_back(std::move(row_)), row_.clear();
}

void DocumentDisplay::marked(const Mark& mark) {
    if (closed_) return;
    // During a question or a pause the screen text is left out; a question is written later from
    // its own marks. The value and exponent flags are still followed, so their begin and end marks
    // stay paired.
    const bool quiet = in_pause_ || in_question_;
    // A kind without a case changes nothing. That holds for `formula` too: segments finds the
    // formulae from the tokens, not from the $ signs.
    switch (mark.kind) {
    case Mark::Kind::text:
        // The digits are gathered apart until value_end decides where they belong: a table cell,
        // an exponent or the current line. In a table, text outside a value is dropped, so
        // separators drawn on the screen don't reach the cells.
        if (in_value_) {
            value_ += mark.text;
        } else if (!quiet && block_ != Block::table) {
            add_piece(in_exponent_ ? Piece::Kind::exponent : Piece::Kind::text, mark.text);
        }
        break;
    case Mark::Kind::value_begin:
        in_value_ = true;
        value_.clear();
        break;
    case Mark::Kind::value_end:
        in_value_ = false;
        if (quiet) break;
        if (block_ == Block::table && !in_exponent_)
            row_.push_back(trimmed(value_));
        else
            add_piece(in_exponent_ ? Piece::Kind::exponent : Piece::Kind::value, value_);
        break;
    case Mark::Kind::line_end:
        if (quiet) break;
        if (block_ == Block::table) {
            if (!row_.empty()) rows_.push_back(std::move(row_)), row_.clear();
        } else {
            end_of_line();
        }
        break;
    case Mark::Kind::cleared:
        flush_line();
        finish_block();
        // A second clear with nothing written in between adds no section.
        if (!sections_.back().empty()) sections_.emplace_back();
        break;
    case Mark::Kind::line_read:
        // A later line replaces an earlier one, so where a question is asked again the answer that
        // shows is the last one read.
        if (in_question_) answer_ = std::string(mark.text);
        break;
    case Mark::Kind::exponent_begin: in_exponent_ = true; break;
    case Mark::Kind::exponent_end: in_exponent_ = false; break;
    case Mark::Kind::question_begin:
        // What came before the question is finished first, since emit_question writes straight
        // into the section and would otherwise overtake it.
        flush_line();
        finish_block();
        in_question_ = true;
        prompt_ = std::string(mark.text);
        hint_.clear();
        answer_.clear();
        break;
    case Mark::Kind::hint: hint_ = std::string(mark.text); break;
    case Mark::Kind::question_end: emit_question(); break;
    case Mark::Kind::table_begin: {
        flush_line();
        finish_block();
        block_ = Block::table;
        labels_.clear();
        std::string_view labels = mark.text;
        // Splits at the tabs: k, tab, q gives two labels. The rest after the last tab is added
        // below, so there is at least one label even for an empty text.
        for (std::size_t tab; (tab = labels.find('\t')) != std::string_view::npos;
             labels.remove_prefix(tab + 1))
            labels_.emplace_back(labels.substr(0, tab));
        labels_.emplace_back(labels);
        break;
    }
    case Mark::Kind::table_end:
    case Mark::Kind::steps_end:
        flush_line();
        finish_block();
        break;
    case Mark::Kind::steps_begin:
        flush_line();
        finish_block();
        block_ = Block::steps;
        break;
    case Mark::Kind::step_align:
        if (!quiet) add_piece(Piece::Kind::align, {});
        break;
    case Mark::Kind::conclusion_begin:
        flush_line();
        finish_block();
        block_ = Block::conclusion;
        break;
    // The open line and block are left alone, so what follows the pause carries on where the text
    // stopped.
    case Mark::Kind::pause_begin: in_pause_ = true; break;
    case Mark::Kind::pause_end: in_pause_ = false; break;
    }
}

void DocumentDisplay::close(const std::string& report) {
    if (closed_) return;
    // Has to come before the conclusion, so that the question stands above it in the document.
    if (in_question_) emit_question();  // its answer ended the run
    in_pause_ = false;
    flush_line();
    if (!report.empty()) {
        // A conclusion already open takes the report as its last line; otherwise the current block
        // is finished and a conclusion opened for it. report_ is set only after that, and before
        // the finish_block that reads it.
        if (block_ != Block::conclusion) {
            finish_block();
            block_ = Block::conclusion;
        }
        report_ = report;
    }
    finish_block();
    closed_ = true;
}

void DocumentDisplay::emit_question() {
    in_question_ = false;
    std::string prompt = render_text(format_, prompt_);
    // The brackets are put around the hint before it is rendered, so they belong to the formula: 0
    // < k < p becomes one formula, brackets included. The answer is shown as typed, apart from
    // blanks at its ends, and isn't read as mathematics.
    std::string hint = hint_.empty() ? "" : " " + render_text(format_, "(" + hint_ + ")");
    std::string answer = trimmed(answer_);
    switch (format_) {
    case DocumentFormat::html:
        emit("<p class=\"question\">" + prompt + " <kbd>" + html_escape(answer) + "</kbd>" + hint + "</p>\n");
        break;
    case DocumentFormat::latex:
        emit(prompt + " \\texttt{" + latex_escape(answer) + "}" + hint + "\\par\n\n");
        break;
    case DocumentFormat::markdown: emit(prompt + " " + markdown_code(answer) + hint + "\n\n"); break;
    }
}

void DocumentDisplay::finish_block() {
    // The block's state is taken out and reset first, so the early returns below leave nothing
    // behind for the next block.
    const Block block = block_;
    block_ = Block::none;
    std::vector<Line> lines = std::move(lines_);
    lines_.clear();
    std::string out;
    switch (block) {
    case Block::none: return;
    case Block::paragraph:
    case Block::conclusion: {
        std::vector<std::string> rendered;
        for (const Line& line : lines) rendered.push_back(render_tokens(format_, tokenize(line)));
        if (block == Block::conclusion && !report_.empty()) {
            switch (format_) {
            case DocumentFormat::html: rendered.push_back("<code>" + html_escape(report_) + "</code>"); break;
            case DocumentFormat::latex: rendered.push_back("\\texttt{" + latex_escape(report_) + "}"); break;
            case DocumentFormat::markdown: rendered.push_back(markdown_code(report_)); break;
            }
        }
        // A paragraph or conclusion without content writes nothing, not even the heading.
        if (rendered.empty()) return;
        if (block == Block::conclusion) {
            switch (format_) {
            case DocumentFormat::html: out += "<h2>Conclusion</h2>\n<p class=\"conclusion\">"; break;
            case DocumentFormat::latex: out += "\\subsection*{Conclusion}\n"; break;
            case DocumentFormat::markdown: out += "## Conclusion\n\n"; break;
            }
        } else if (format_ == DocumentFormat::html) {
            out += "<p>";
        }
        for (std::size_t i = 0; i < rendered.size(); ++i) {
            const bool last = i + 1 == rendered.size();
            switch (format_) {
            case DocumentFormat::html: out += rendered[i] + (last ? "</p>\n" : "<br>\n"); break;
            case DocumentFormat::latex:
                out += rendered[i] + "\\par\n";
                if (last) out += "\\medskip\n\n";
                break;
            // A backslash at the end of a line is Markdown's hard line break; the blank line after
            // the last one ends the paragraph.
            case DocumentFormat::markdown: out += rendered[i] + (last ? "\n\n" : "\\\n"); break;
            }
        }
        break;
    }
    case Block::steps: {
        auto rows = step_cells(lines);
        // The widest line sets the number of columns. HTML and LaTeX fill shorter lines with empty
        // cells, while Markdown's aligned block simply ends them early.
        std::size_t columns = 1;
        for (const auto& row : rows) columns = std::max(columns, row.size());
        switch (format_) {
        case DocumentFormat::html:
            out +=
                "<div class=\"wide\" tabindex=\"0\" role=\"group\" aria-label=\"Steps\"><table "
                "class=\"steps\">\n";
            for (const auto& row : rows) {
                out += "<tr>";
                for (std::size_t c = 0; c < columns; ++c)
                    out += "<td>" + (c < row.size() ? render_tokens(format_, row[c], false) : "") + "</td>";
                out += "</tr>\n";
            }
            out += "</table></div>\n";
            break;
        case DocumentFormat::latex:
            out += "\\noindent\\begin{tabular}{@{}l";
            // The column specification has an l for the first column and one more, with a quad
            // before it, for each further one: three columns give three.
            for (std::size_t c = 1; c < columns; ++c) out += "@{\\quad}l";
            out += "@{}}\n";
            for (const auto& row : rows) {
                for (std::size_t c = 0; c < columns; ++c) {
                    if (c > 0) out += " & ";
                    if (c < row.size()) out += render_tokens(format_, row[c]);
                }
                out += " \\\\\n";
            }
            out += "\\end{tabular}\\par\\medskip\n\n";
            break;
        case DocumentFormat::markdown:
            out += "$$\n\\begin{aligned}\n";
            for (const auto& row : rows) {
                // The columns of `aligned` are set right and left by turns. One & before the first
                // cell and two before each later one skip the right-set columns, so all cells line
                // up at their left edge.
                for (std::size_t c = 0; c < row.size(); ++c) out += (c > 0 ? " &&" : "&") + tex_cell(row[c]);
                out += " \\\\\n";
            }
            out += "\\end{aligned}\n$$\n\n";
            break;
        }
        break;
    }
    case Block::table: {
        if (!row_.empty()) rows_.push_back(std::move(row_)), row_.clear();
        std::vector<std::vector<std::string>> rows = std::move(rows_);
        rows_.clear();
        // The labels decide the width. With three of them, a row of two values gets an empty third
        // cell, and the fourth value of a longer row is not written.
        const std::size_t columns = labels_.size();
        switch (format_) {
        case DocumentFormat::html:
            out +=
                "<div class=\"wide\" tabindex=\"0\" role=\"group\" aria-label=\"The passes\">"
                "<table class=\"passes\">\n<thead><tr>";
            for (const std::string& label : labels_)
                out += "<th scope=\"col\">" + render_label(format_, label) + "</th>";
            out += "</tr></thead>\n<tbody>\n";
            for (const auto& row : rows) {
                out += "<tr>";
                for (std::size_t c = 0; c < columns; ++c)
                    out += "<td>" + (c < row.size() ? html_escape(row[c]) : "") + "</td>";
                out += "</tr>\n";
            }
            out += "</tbody></table></div>\n";
            break;
        case DocumentFormat::latex:
            out += "\\noindent{\\small\\setlength{\\tabcolsep}{4pt}\\begin{tabular}{" +
                   std::string(columns, 'r') + "}\n";
            for (std::size_t c = 0; c < columns; ++c)
                out += (c > 0 ? " & " : "") + render_label(format_, labels_[c]);
            out += " \\\\\n\\hline\n";
            for (const auto& row : rows) {
                for (std::size_t c = 0; c < columns; ++c)
                    out += (c > 0 ? " & " : "") + (c < row.size() ? latex_escape(row[c]) : "");
                out += " \\\\\n";
            }
            // The second brace closes the group opened before the table, so the small type and
            // narrow column spacing end with it.
            out += "\\end{tabular}}\\par\\medskip\n\n";
            break;
        case DocumentFormat::markdown:
            out += "|";
            for (const std::string& label : labels_) out += " " + render_label(format_, label) + " |";
            out += "\n|";
            // The colon at the right end sets the column flush right, as the r columns do in LaTeX
            // and the style sheet in HTML.
            for (std::size_t c = 0; c < columns; ++c) out += " ---: |";
            out += "\n";
            for (const auto& row : rows) {
                out += "|";
                for (std::size_t c = 0; c < columns; ++c) out += " " + (c < row.size() ? row[c] : "") + " |";
                out += "\n";
            }
            out += "\n";
            break;
        }
        break;
    }
    }
    emit(std::move(out));
}
