#include "common/console/cp437.hpp"

#include <algorithm>
#include <array>

namespace {

// The standard table, glyphs for the control positions included.
// clang-format off
constexpr char32_t unicode_of[256] = {
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',  // 00
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',  // 10
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ',  U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0',  U'1', U'2', U'3', U'4', U'5', U'6', U'7',  U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@',  U'A', U'B', U'C', U'D', U'E', U'F', U'G',  U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P',  U'Q', U'R', U'S', U'T', U'U', U'V', U'W',  U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`',  U'a', U'b', U'c', U'd', U'e', U'f', U'g',  U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p',  U'q', U'r', U's', U't', U'u', U'v', U'w',  U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',  // 80
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',  // 90
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',  // A0
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',  // B0
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',  // C0
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',  // D0
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',  // E0
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',  // F0
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

// The glyphs outside ASCII and their codes, in the order of the characters,
// for a binary search. Where a character stands twice (the blank of 0 and
// 32), the lower code is the one wanted, as ASCII maps to itself anyway.
struct Glyph {
    char32_t unicode;
    unsigned char code;
};
// Codes 1 to 31, 127 and 128 to 255 qualify, so this is 160. The filter has to match the one that
// fills the array below, or zeroed entries would be left over and sort to the front.
constexpr std::size_t glyph_count = [] {
    std::size_t count = 0;
    for (char32_t c : unicode_of) count += c >= 0x80 ? 1 : 0;
    return count;
}();
constexpr std::array<Glyph, glyph_count> glyphs = [] {
    std::array<Glyph, glyph_count> sorted{};
    std::size_t count = 0;
    for (int code = 1; code < 256; ++code)
        if (unicode_of[code] >= 0x80) sorted[count++] = {unicode_of[code], static_cast<unsigned char>(code)};
    std::sort(sorted.begin(), sorted.end(), [](Glyph x, Glyph y) { return x.unicode < y.unicode; });
    return sorted;
}();
// After sorting, equal characters would be neighbours, so this proves each glyph has exactly one
// code and the search result is unambiguous. An edit of the table that repeats a glyph stops the
// build.
static_assert(std::adjacent_find(glyphs.begin(), glyphs.end(),
                                 [](Glyph x, Glyph y) { return x.unicode == y.unicode; }) == glyphs.end());

}  // namespace

char32_t cp437_to_unicode(unsigned char code) { return unicode_of[code]; }

// Gives -1 for a character the code page lacks. ASCII passes through, controls included, so both
// character 10 and ◙ give 10; a caller that treats them differently must look at the character
// first.
int unicode_to_cp437(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    // This finds the first entry not below c, which may be a larger character or the end, hence
    // both tests on the next line.
    const Glyph* found = std::lower_bound(glyphs.begin(), glyphs.end(), c,
                                          [](Glyph g, char32_t wanted) { return g.unicode < wanted; });
    return found != glyphs.end() && found->unicode == c ? found->code : -1;
}

// Needs at < text.size(). At least one byte is consumed even on failure, so a caller's loop always
// advances. A sequence cut short leaves `at` on the byte that broke it, which is then decoded
// afresh: E2 41 gives not_a_character, then 'A'.
char32_t next_utf8(std::string_view text, std::size_t& at) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at++);
    if (lead < 0x80) return lead;
    int more;
    // `least` is the smallest value that needs this many bytes; it exposes overlong forms such as
    // C0 80, which would decode to 0.
    char32_t c, least;
    if ((lead & 0xE0) == 0xC0) {
        more = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        more = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        more = 3, c = lead & 0x07, least = 0x10000;
    } else {
        // A stray continuation byte, or a lead of F8 and above.
        return not_a_character;
    }
    for (; more > 0; --more, ++at) {
        if (at == text.size() || (byte(at) & 0xC0) != 0x80) return not_a_character;
        // Six bits per continuation byte: E2 89 A4 starts as 2, becomes 0x89, then 0x2264, which
        // is ≤.
        c = c << 6 | (byte(at) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return not_a_character;
    return c;
}

// Counts the bytes that are not continuation bytes, without validating: a stray continuation byte
// adds nothing.
std::size_t utf8_characters(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The reverse of next_utf8, but without its checks: surrogates and values past 0x10FFFF are
// encoded as they come. The shifts bind tighter than the |, so 0x2264 gives E2 89 A4.
void append_utf8(std::string& out, char32_t c) {
    auto add = [&](char32_t bits) { out += static_cast<char>(bits); };
    if (c < 0x80) {
        add(c);
    } else if (c < 0x800) {
        add(0xC0 | c >> 6), add(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        add(0xE0 | c >> 12), add(0x80 | (c >> 6 & 0x3F)), add(0x80 | (c & 0x3F));
    } else {
        add(0xF0 | c >> 18), add(0x80 | (c >> 12 & 0x3F)), add(0x80 | (c >> 6 & 0x3F)),
            add(0x80 | (c & 0x3F));
    }
}

namespace {

bool utf8_out = true;

// Each ASCII code as a character, for the stand-ins that are themselves.
constexpr std::array<char, 128> ascii = [] {
    // Static storage lets stand_in return a view of a single character that stays valid after the
    // call.
    std::array<char, 128> table{};
    for (std::size_t c = 0; c < table.size(); ++c) table[c] = static_cast<char>(c);
    return table;
}();

// A glyph's stand-in says what the glyph says: x^2 for x², <= for ≤, +- for
// ± (a one-column "x2", "<" or "+" would state something else), = for ≡
// beside its "(mod m)".
std::string_view stand_in(unsigned char code) {
    // 127 is left out because its glyph is ⌂, not an ASCII character; it falls through to "?".
    if (code >= 32 && code < 127) return {&ascii[code], 1};  // itself
    switch (code) {
    case 0x00:
    case 0xFF: return " ";   // blank, no-break space
    case 0xF3: return "<=";  // ≤
    case 0xF0: return "=";   // ≡
    case 0xB3: return "|";   // │
    case 0xFD: return "^2";  // ²
    case 0xF1: return "+-";  // ±
    case 0xF9: return "*";   // ∙
    default: return "?";
    }
}

}  // namespace

void set_utf8_output(bool utf8) { utf8_out = utf8; }

void append_cell_text(std::string& out, unsigned char code) {
    if (utf8_out)
        append_utf8(out, cp437_to_unicode(code));
    else
        out += stand_in(code);
}

// Must measure what append_cell_text writes: ≤ takes one column in UTF-8 but two as "<=".
int cell_columns(unsigned char code) { return utf8_out ? 1 : static_cast<int>(stand_in(code).size()); }

bool utf8_output() { return utf8_out; }

// Makes text printable on one line: controls, backslashes and undecodable bytes become escapes.
// With utf8 false, every byte from 0x80 up is escaped.
std::string escaped_text(std::string_view text, bool utf8) {
    std::string out;
    auto escape = [&out](unsigned char b) {
        out += '\\';
        if (b >= 7 && b <= 13) {  // \a \b \t \n \v \f \r
            out += "abtnvfr"[b - 7];
        } else {
            // Always three octal digits, so a digit that follows in the text cannot be read as
            // part of the escape: 27 gives \033.
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + (b >> 3 & 7));
            out += static_cast<char>('0' + (b & 7));
        }
    };
    for (std::size_t at = 0; at < text.size();) {
        auto b = static_cast<unsigned char>(text[at]);
        if (b < 0x80) {
            if (b == '\\')
                out += "\\\\";
            else if (b < 0x20 || b == 0x7f)
                escape(b);
            else
                out += static_cast<char>(b);
            ++at;
            continue;
        }
        std::size_t from = at;
        char32_t c = utf8 ? next_utf8(text, at) : not_a_character;
        // 0x80 to 0x9F are control characters even when well encoded, so U+0085 comes out as
        // \302\205.
        if (c == not_a_character || c < 0xA0) {
            // Happens only with utf8 false, when the decoder was not called; without this step the
            // loop would never advance.
            if (at == from) ++at;  // not UTF-8 at all: this byte alone
            for (std::size_t k = from; k < at; ++k) escape(static_cast<unsigned char>(text[k]));
        } else {
            out.append(text.substr(from, at - from));
        }
    }
    return out;
}

std::string quoted_text(std::string_view text, bool utf8) {
    std::string shown = escaped_text(text, utf8);
    // Tests the raw text: empty text needs quotes to be visible at all, and a space would blur
    // where it ends. Tabs and line ends are already escapes in `shown`.
    if (!text.empty() && text.find(' ') == std::string_view::npos) return shown;
    std::string quoted = "'";
    for (char c : shown) {
        // Backslashes were doubled earlier, so \' can only mean a quote: it's so becomes 'it\'s
        // so'.
        if (c == '\'') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}
