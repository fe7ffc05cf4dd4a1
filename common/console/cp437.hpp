// Code page 437, the character set of the screen cells, and its Unicode
// counterparts, with the bit of UTF-8 that turning one into the other needs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The Unicode character shown for a cell code. Codes 1..31 and 127 are the
// screen's glyphs (☺ ... ▼, ⌂), not controls; 0 shows as a blank.
char32_t cp437_to_unicode(unsigned char code);

// The cell code for a Unicode character, or -1 when code page 437 has none.
// ASCII maps to itself, controls included.
int unicode_to_cp437(char32_t c);

// What next_utf8 returns for a malformed sequence.
inline constexpr char32_t not_a_character = 0xFFFFFFFF;

// Decodes the character at text[at] and moves `at` past it. A malformed
// sequence (bad lead byte, missing continuation, overlong form, surrogate,
// beyond U+10FFFF) gives not_a_character and is passed over.
char32_t next_utf8(std::string_view text, std::size_t& at);

// The characters of UTF-8 text: its bytes that are no continuation byte.
std::size_t utf8_characters(std::string_view text);

// Appends the UTF-8 form of c.
void append_utf8(std::string& out, char32_t c);

// How the glyphs of the cells go out: as UTF-8 (the default), or, where the
// locale's character set is not UTF-8, each as a short ASCII stand-in that
// says the same (append_cell_text).
void set_utf8_output(bool utf8);
bool utf8_output();

// Appends what shows a cell code: its glyph in UTF-8, or its ASCII stand-in:
// ASCII itself; for the glyphs of the screen texts ≤ "<=", ≡ "=", │ "|",
// ² "^2", ± "+-", ∙ "*"; a blank for 0 and 255; "?" for every other.
void append_cell_text(std::string& out, unsigned char code);

// The columns that text takes: 1, or 2 for the stand-ins "<=", "^2" and "+-".
// Where it is more than 1 the rest of the row goes out a column further
// right than the screen model has it.
int cell_columns(unsigned char code);

// Text the user gave (an argument, the program's own name) as a message may
// repeat it without the terminal acting on any of it: each control byte
// (C0, DEL, and the C1 controls, raw or in UTF-8), each byte that is no
// UTF-8, and where the locale is not UTF-8 each byte outside ASCII, as a
// backslash escape in the manner of the shell's own tools (\a \b \t \n \v
// \f \r, three octal digits for the rest), a backslash as \\.
std::string escaped_text(std::string_view text, bool utf8);

// A value the user gave, as a message names it: escaped_text, and between
// single quotes (a quote inside as \') where it is empty or holds a blank,
// so that it can neither vanish nor run into the words around it: '', '  ',
// 'a b'.
std::string quoted_text(std::string_view text, bool utf8);
