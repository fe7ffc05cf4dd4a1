// The keyboard of a terminal, decoded: the bytes a terminal sends, with the
// time they came, in; console key codes (common/console/keys.hpp) out, and
// the terminal's answers to the cursor queries awaited beside them, which
// are not keys.
// Nothing else: no terminal, no clock, no state but the decoder's own, so that
// a test can feed it any bytes at any times.
//
// Time matters for sequences that are a prefix of longer ones: an Esc may be
// the Esc key or the start of a key's sequence, a CR may be Enter or the
// first half of CR LF, a UTF-8 lead byte waits for its continuation. Bytes
// like these wait until the rest comes or until `wait` (40 ms) has passed
// without more bytes; the caller says so by a take at that time, with no bytes
// if none came (deadline() says when).
//
// Decoded:
//   ESC [ A B C D H F      Up Down Right Left Home End (with or without
//                          parameters: modifiers are ignored)
//   ESC O A B C D H F P Q R S   the same and F1..F4, in application mode (with
//                          or without parameters)
//   ESC [ P Q S R          F1, F2, F4, F3, with or without parameters (but
//                          R with two while an answer is awaited: a report)
//   ESC [ n ~              1 7 Home, 4 8 End, 2 Ins, 3 Del, 5 PgUp, 6 PgDn,
//                          11..15 F1..F5, 17..21 F6..F10, 23 24 F11 F12; other n: nothing
//   ESC [ [ A..E           the Linux console's F1..F5
//   ESC [ row ; column R   while an answer to the cursor query is awaited
//                          (expect_report): the answer (take_report), not a
//                          key; when none is, the F3 key: xterm, tmux and VTE
//                          send Shift-, Alt- and Ctrl-F3 so (ESC [ 1 ; 2 R,
//                          ESC [ 1 ; 3 R, ESC [ 1 ; 5 R)
//   ESC [ ... final        any other complete CSI sequence: nothing (focus
//                          reports ESC [ I and ESC [ O, SGR mouse reports
//                          ESC [ < ... M and m, bracketed paste's marks...)
//   ESC [ M and 3 bytes    an X10 mouse report: nothing
//   ESC O ... final        any other SS3 sequence: nothing
//   ESC ] ... (OSC), ESC P ... (DCS), ESC _ ... (APC), ESC ^ ... (PM),
//   ESC X ... (SOS)        a string ended by BEL or ST (ESC \), or by an Esc
//                          or a C1 control that starts something else: nothing
//   a CSI, SS3 or string cut off by the wait   nothing (its bytes are dropped)
//   a CSI or SS3 broken by a byte that cannot be in it   nothing; that byte
//                          is decoded afresh
//   ESC alone              the Esc key (after `wait` without a follow-up)
//   ESC and a key          Alt with that key (key::alt_with), one key
//                          without a character (ESC ESC, and ESC before a
//                          control key but CR, Tab, BS and DEL: two keys);
//                          ESC [, ESC O, ESC ], ESC P, ESC _, ESC ^, ESC X with nothing
//                          after them for `wait` are Alt with that key too
//   ESC ESC [ ..., ESC ESC O ...   Alt with that key's sequence: the key
//   C1 controls            as their 7-bit forms: CSI (0x9B) as ESC [, SS3
//                          (0x8F) as ESC O, OSC DCS APC PM SOS (0x9D 0x90 0x9F
//                          0x9E 0x98) as ESC ] P _ ^ X, ST (0x9C) as ESC \;
//                          any other, ST alone among them: nothing. In UTF-8,
//                          U+0080..U+009F; in an 8-bit set, the bytes
//                          0x80..0x9F (never Alt: the wait does not make their
//                          start alone a key)
//   CR, CR LF, LF          Enter (CR waits `wait` for its LF)
//   DEL, BS                Backspace
//   Ctrl-Z (26)            a request to suspend (`suspend` among the keys), not a key
//   NUL (Ctrl-Space)       nothing
//   other ASCII            its own code, control keys included (3 is Ctrl-Break)
//   UTF-8                  the glyph's code page 437 code; '?' for a character it
//                          lacks, for a malformed sequence, and for the glyphs in
//                          the control positions (they would act as control keys)
//   0xA0..0xFF in an 8-bit set   '?' each
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

class KeyDecoder {
public:
    using Clock = std::chrono::steady_clock;

    // `utf8`: the terminal sends UTF-8 (the locale's character set); else
    // bytes of an 8-bit set, where 0x80..0x9F are the C1 controls.
    KeyDecoder() = default;
    explicit KeyDecoder(bool utf8) : utf8_(utf8) {}

    // How long the bytes of one key may stand apart.
    static constexpr std::chrono::milliseconds wait{40};

    // Among the keys where Ctrl-Z was typed: a request to suspend the program
    // (job control), which is no key; no key code is negative.
    static constexpr int suspend = -2;

    // The terminal's answer to a cursor query (ESC [ 6 n): where its cursor is.
    struct CursorReport {
        int row, column;
    };

    // A cursor query has gone out: one answer more is awaited. Only awaited
    // answers are reports, in the order they come; a sequence of their form
    // when none is awaited is the F3 key. A modified F3 typed while an answer
    // is on its way is taken for it, and the terminal's own answer, which
    // then comes when none is awaited, for F3.
    void expect_report() { ++awaited_; }
    // How many answers are awaited still.
    long awaited() const { return awaited_; }

    // Bytes from the terminal, read at `now`; no bytes when a read at `now`
    // found none, which decodes the bytes waiting once `wait` has passed
    // since the last came. `now` never goes back.
    void take(std::string_view bytes, Clock::time_point now);

    // When the bytes waiting for the rest of a key will be decoded as they
    // stand (by a take at that time or later); none when nothing waits.
    std::optional<Clock::time_point> deadline() const;

    // The keys decoded, oldest first, in the codes of common/console/keys.hpp
    // (a key without a character is one of its named codes), with `suspend`
    // where Ctrl-Z came.
    bool has_key() const { return !keys_.empty(); }
    int next_key();  // only when has_key()
    bool holds(int code) const;
    // Takes the suspend requests out of the keys; whether there was one.
    bool take_suspend();

    // The oldest report not yet taken, if any.
    std::optional<CursorReport> take_report();
    // How many reports are waiting to be taken.
    std::size_t reports_waiting() const { return reports_.size(); }
    // How many reports have come since the decoder was made (clear() forgets
    // none of them, nor what is awaited).
    long reports() const { return answered_; }

    // Forgets the keys and the bytes waiting (a Ctrl-Break discards what was
    // typed before it).
    void clear();

private:
    bool utf8_ = true;
    std::string in_;          // bytes not yet decoded
    Clock::time_point last_;  // when the latest of them came
    std::deque<int> keys_;    // decoded, not yet taken
    // How many of them are Ctrl-Break (3) and `suspend`: asked after every
    // read, so that a long paste waiting in keys_ costs nothing per key.
    std::size_t breaks_ = 0, suspends_ = 0;
    std::deque<CursorReport> reports_;  // come, not yet taken
    long answered_ = 0, awaited_ = 0;

    void push(int code);
    void decode(bool complete);
    std::size_t decode_one(std::size_t i, bool complete);
    std::size_t alt_key(std::size_t i, bool complete);
    // The length of a C1 control at in[i] (0: none there), with the byte
    // after Esc of its 7-bit form.
    std::size_t c1_control(std::size_t i, char& kind) const;
    std::size_t csi_sequence(std::size_t i, std::size_t start, bool complete);
    std::size_t ss3_sequence(std::size_t i, std::size_t start, bool complete);
    std::size_t control_string(std::size_t i, std::size_t start, bool complete);
    void csi(std::string_view params, char final);
};
