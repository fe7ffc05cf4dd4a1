// The keys. A key with a character is that character's code page 437 code:
// ASCII for ASCII, the control keys their control codes. A key without a
// character (an arrow, a function key, Alt with a key) is named here by
// `named` plus its PC scan code, above every character, so that one switch
// can tell every key apart; the displays hand keys over so. The programs'
// read_key (console.hpp) gives such a key as two codes, as the PC does:
// `extended`, then scan_code() of it. Every code that some part of the house
// treats as a key of its own is named here, once; any other character is
// simply its code.
#pragma once

namespace key {

// The first code of the keys without a character: no character takes it.
inline constexpr int named = 0x100;

enum Code : int {
    // Keys with a character: the control keys the line editor and the break know.
    extended = 0,    // read_key's first code for a key without a character
    ctrl_a = 1,      // erases the line, as Esc does
    ctrl_break = 3,  // Ctrl-C, Ctrl-Break: ends the program
    ctrl_d = 4,      // brings back the previous line's next character
    ctrl_f = 6,      // brings back the rest of the previous line
    backspace = 8,   // also what a terminal's DEL (127) is read as
    tab = 9,
    enter = 13,
    ctrl_s = 19,  // rubs out, as Backspace does
    ctrl_z = 26,
    esc = 27,

    // Keys without a character, by their scan codes: the cursor and editing keys.
    home = named + 71,
    up = named + 72,
    page_up = named + 73,
    left = named + 75,
    right = named + 77,
    end = named + 79,
    down = named + 80,
    page_down = named + 81,
    insert = named + 82,
    del = named + 83,

    // The function keys.
    f1 = named + 59,
    f2 = named + 60,
    f3 = named + 61,
    f4 = named + 62,
    f5 = named + 63,
    f6 = named + 64,
    f7 = named + 65,
    f8 = named + 66,
    f9 = named + 67,
    f10 = named + 68,
    f11 = named + 133,
    f12 = named + 134,

    // Alt with a key: the scan code of that key on the PC keyboard, row by
    // row (alt_rows below); Alt with a key that has none is alt_other.
    alt_other = named + 0,
    alt_backspace = named + 14,
    alt_q = named + 16,
    alt_w = named + 17,
    alt_e = named + 18,
    alt_r = named + 19,
    alt_t = named + 20,
    alt_y = named + 21,
    alt_u = named + 22,
    alt_i = named + 23,
    alt_o = named + 24,
    alt_p = named + 25,
    alt_left_bracket = named + 26,
    alt_right_bracket = named + 27,
    alt_enter = named + 28,
    alt_a = named + 30,
    alt_s = named + 31,
    alt_d = named + 32,
    alt_f = named + 33,
    alt_g = named + 34,
    alt_h = named + 35,
    alt_j = named + 36,
    alt_k = named + 37,
    alt_l = named + 38,
    alt_semicolon = named + 39,
    alt_quote = named + 40,
    alt_backquote = named + 41,
    alt_backslash = named + 43,
    alt_z = named + 44,
    alt_x = named + 45,
    alt_c = named + 46,
    alt_v = named + 47,
    alt_b = named + 48,
    alt_n = named + 49,
    alt_m = named + 50,
    alt_comma = named + 51,
    alt_period = named + 52,
    alt_slash = named + 53,
    // The digits and the two signs beside them have codes of their own.
    alt_1 = named + 120,
    alt_2 = named + 121,
    alt_3 = named + 122,
    alt_4 = named + 123,
    alt_5 = named + 124,
    alt_6 = named + 125,
    alt_7 = named + 126,
    alt_8 = named + 127,
    alt_9 = named + 128,
    alt_0 = named + 129,
    alt_minus = named + 130,
    alt_equals = named + 131,
    alt_tab = named + 165,
};

// What read_key gives after `extended` for a key without a character.
constexpr int scan_code(int code) { return code - named; }
// The key without a character whose scan code that is.
constexpr Code with_scan_code(int scan) { return static_cast<Code>(named + scan); }

// The PC keyboard's scan codes run along its rows: Alt with the n-th
// character of a row is the row's first code plus n. The digits and the two
// signs beside them have codes of their own under Alt; so has Tab.
struct AltRow {
    const char* characters;
    int first;  // the scan code of the first
};
inline constexpr AltRow alt_rows[] = {
    {"qwertyuiop[]\r", 16}, {"asdfghjkl;'`", 30}, {"\\zxcvbnm,./", 43}, {"1234567890-=", 120}, {"\b", 14},
    {"\x7f", 14},           {"\t", 165},
};

// Alt with the key that sends `c` (a capital letter as its small one):
// alt_other for a key without a scan code of its own.
constexpr Code alt_with(unsigned char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if (c == 0) return alt_other;
    for (const AltRow& row : alt_rows)
        for (int k = 0; row.characters[k] != 0; ++k)
            if (static_cast<unsigned char>(row.characters[k]) == c) return with_scan_code(row.first + k);
    return alt_other;
}
static_assert(alt_with('q') == alt_q && alt_with(']') == alt_right_bracket &&
              alt_with('`') == alt_backquote && alt_with('/') == alt_slash && alt_with('=') == alt_equals &&
              alt_with('\t') == alt_tab);

}  // namespace key
