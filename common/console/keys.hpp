// The keys as read_key gives them. A key with a character is that
// character's code page 437 code: ASCII for ASCII, the control keys their
// control codes. A key without a character (an arrow, a function key, Alt
// with a key) is two codes: `extended`, then the key's PC scan code. Every
// code that some part of the house treats as a key of its own is named here,
// once; any other character is simply its code.
//
// Scan codes share numbers with characters (up is 72, as 'H' is); only what
// follows `extended` is a scan code.
#pragma once

namespace key {

enum Code : int {
    // Keys with a character: the control keys the line editor and the break know.
    extended = 0,    // no character: the scan code comes next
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

    // Scan codes, after `extended`: the cursor and editing keys.
    home = 71,
    up = 72,
    page_up = 73,
    left = 75,
    right = 77,
    end = 79,
    down = 80,
    page_down = 81,
    insert = 82,
    del = 83,

    // The function keys.
    f1 = 59,
    f2 = 60,
    f3 = 61,
    f4 = 62,
    f5 = 63,
    f6 = 64,
    f7 = 65,
    f8 = 66,
    f9 = 67,
    f10 = 68,
    f11 = 133,
    f12 = 134,

    // Alt with a key: the scan code of that key on the PC keyboard, row by row.
    alt_backspace = 14,
    alt_q = 16,
    alt_w = 17,
    alt_e = 18,
    alt_r = 19,
    alt_t = 20,
    alt_y = 21,
    alt_u = 22,
    alt_i = 23,
    alt_o = 24,
    alt_p = 25,
    alt_left_bracket = 26,
    alt_right_bracket = 27,
    alt_enter = 28,
    alt_a = 30,
    alt_s = 31,
    alt_d = 32,
    alt_f = 33,
    alt_g = 34,
    alt_h = 35,
    alt_j = 36,
    alt_k = 37,
    alt_l = 38,
    alt_semicolon = 39,
    alt_quote = 40,
    alt_backquote = 41,
    alt_backslash = 43,
    alt_z = 44,
    alt_x = 45,
    alt_c = 46,
    alt_v = 47,
    alt_b = 48,
    alt_n = 49,
    alt_m = 50,
    alt_comma = 51,
    alt_period = 52,
    alt_slash = 53,
    // The digits and the two signs beside them have codes of their own.
    alt_1 = 120,
    alt_2 = 121,
    alt_3 = 122,
    alt_4 = 123,
    alt_5 = 124,
    alt_6 = 125,
    alt_7 = 126,
    alt_8 = 127,
    alt_9 = 128,
    alt_0 = 129,
    alt_minus = 130,
    alt_equals = 131,
    alt_tab = 165,
};

}  // namespace key
