// The terminal's key decoder as a unit: one row for every sequence its header
// lists, for the same bytes arriving in pieces with the 40 ms wait passing or
// not, for the sequences it does not know, and for what terminals send that
// nobody typed.
#include "common/displays/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/console/keys.hpp"

namespace {

using namespace std::chrono_literals;
using Time = KeyDecoder::Clock::time_point;
using Keys = std::vector<int>;
// A request rather than a key, but it travels in the same queue and is compared like one.
constexpr int suspend = KeyDecoder::suspend;

// Bytes taken `ms` milliseconds after the start (none: a look that found nothing).
struct Piece {
    // Counted from the start, not from the previous piece: 0, 39, 39 puts the last two at the same
    // moment.
    int ms;
    std::string bytes;
};

// The keys must match exactly and in order, so an empty list asserts that the bytes produce no key
// at all.
struct Row {
    std::string name;
    std::vector<Piece> pieces;
    Keys keys;
    std::vector<std::pair<int, int>> reports = {};  // (row, column), in order
    // With the default, a row that lists no reports awaits none, and a sequence shaped like a
    // cursor report is then decoded as F3. Set it where the number awaited differs from the number
    // expected.
    int awaited = -1;  // answers to cursor queries awaited first; -1: as many as `reports`
};

// The bytes at once, then a look once the wait is over: what a user types.
Row typed(std::string name, std::string bytes, Keys keys, std::vector<std::pair<int, int>> reports = {},
          int awaited = -1) {
    // The empty piece at 40 ms is what settles bytes that could still be the start of something
    // longer, such as a lone Esc. The limit is inclusive: 40 ms after the last byte the wait has
    // passed, at 39 it has not.
    return {std::move(name), {{0, std::move(bytes)}, {40, ""}}, std::move(keys), std::move(reports), awaited};
}

// The added hour keeps these moments away from a default-constructed time point.
Time at(int ms) { return Time{} + 1h + std::chrono::milliseconds(ms); }

struct Decoded {
    Keys keys;
    std::vector<std::pair<int, int>> reports;
};

// Feeds one fresh decoder and collects the keys after the last piece, so the queue has to keep
// them in order across pieces. At most one report is taken after each piece: a row expecting two
// reports needs at least two pieces, which typed() provides with its closing look.
Decoded decode(const std::vector<Piece>& pieces, int awaited, bool utf8 = true) {
    KeyDecoder decoder(utf8);
    Decoded out;
    for (int k = 0; k < awaited; ++k) decoder.expect_report();
    for (const Piece& piece : pieces) {
        decoder.take(piece.bytes, at(piece.ms));
        if (auto report = decoder.take_report()) out.reports.emplace_back(report->row, report->column);
    }
    while (decoder.has_key()) out.keys.push_back(decoder.next_key());
    return out;
}

// `utf8`: the decoder's terminal sends UTF-8, not an 8-bit set.
void expect_rows(const std::vector<Row>& rows, bool utf8 = true) {
    // The checks do not stop at a failure, so one wrong row still lets the others run, and the
    // row's name says which it was.
    for (const Row& row : rows) {
        Decoded got =
            decode(row.pieces, row.awaited < 0 ? static_cast<int>(row.reports.size()) : row.awaited, utf8);
        EXPECT_EQ(got.keys, row.keys) << row.name;
        EXPECT_EQ(got.reports, row.reports) << row.name;
    }
}

// Keeping the escape in a literal of its own also matters to the compiler: a hex escape takes in
// all the hex digits that follow, so "\x1b" directly followed by B would be read as one longer
// number. Nested calls give consecutive Esc bytes.
std::string esc(const std::string& rest) { return "\x1b" + rest; }

// Alt with a key: the key's character after Esc, and its scan code. The PC
// keyboard numbers its keys along its rows: the letter rows from Q, A and
// the backslash before Z; under Alt the digit row from 120; Backspace (BS or
// DEL) 14 and Tab 165 on their own.
struct Alt {
    char c;
    int scan;
};
std::vector<Alt> alt_keys() {
    // The number beside a string is the scan code of its first character, and the others count up
    // from it. In the first string 'e' stands at index 2, so it gets 16 + 2 = 18, and the closing
    // CR at index 12 gets 28, the code of Alt-Enter.
    const std::pair<const char*, int> rows[] = {
        {"qwertyuiop[]\r", 16}, {"asdfghjkl;'`", 30}, {"\\zxcvbnm,./", 43}, {"1234567890-=", 120}, {"\b", 14},
        {"\x7f", 14},           {"\t", 165},
    };
    std::vector<Alt> alts;
    for (auto [characters, first] : rows)
        for (int k = 0; characters[k] != 0; ++k) alts.push_back({characters[k], first + k});
    return alts;
}

// The CSI and SS3 forms of a key must give the same code, whichever mode the terminal is in. A
// modifier parameter changes nothing: 1;5A is plain Up. The last row checks that the end of one
// sequence leaves the decoder ready for the next within the same read.
TEST(KeyDecoder, CursorAndEditingKeys) {
    expect_rows({
        typed("CSI A", esc("[A"), {key::up}),
        typed("CSI B", esc("[B"), {key::down}),
        typed("CSI C", esc("[C"), {key::right}),
        typed("CSI D", esc("[D"), {key::left}),
        typed("CSI H", esc("[H"), {key::home}),
        typed("CSI F", esc("[F"), {key::end}),
        typed("Ctrl-Up: modifiers ignored", esc("[1;5A"), {key::up}),
        typed("Shift-End", esc("[1;2F"), {key::end}),
        typed("Alt-Left as xterm sends it", esc("[1;3D"), {key::left}),
        typed("SS3 A", esc("OA"), {key::up}),
        typed("SS3 B", esc("OB"), {key::down}),
        typed("SS3 C", esc("OC"), {key::right}),
        typed("SS3 D", esc("OD"), {key::left}),
        typed("SS3 H", esc("OH"), {key::home}),
        typed("SS3 F", esc("OF"), {key::end}),
        typed("Ctrl-Up as SS3 5 A", esc("O5A"), {key::up}),
        typed("two keys in one read", esc("[A") + esc("OB"), {key::up, key::down}),
    });
}

// The Linux console's form needs a case of its own. In an ordinary CSI the second [ would already
// be the final byte, and the letter after it would come out as typed. The unknown letter F is
// therefore expected to vanish with its sequence. The plain and SS3 forms ending in R are F3 here
// because no cursor answer is awaited.
TEST(KeyDecoder, FunctionKeys) {
    expect_rows({
        typed("SS3 P", esc("OP"), {key::f1}),
        typed("SS3 Q", esc("OQ"), {key::f2}),
        typed("SS3 R", esc("OR"), {key::f3}),
        typed("SS3 S", esc("OS"), {key::f4}),
        typed("Shift-F1 as SS3 2 P", esc("O2P"), {key::f1}),
        typed("CSI P", esc("[P"), {key::f1}),
        typed("CSI Q", esc("[Q"), {key::f2}),
        typed("CSI R", esc("[R"), {key::f3}),
        typed("CSI S", esc("[S"), {key::f4}),
        typed("Shift-F1: CSI 1;2 P", esc("[1;2P"), {key::f1}),
        typed("Shift-F4: CSI 1;2 S", esc("[1;2S"), {key::f4}),
        typed("Linux console F1", esc("[[A"), {key::f1}),
        typed("Linux console F2", esc("[[B"), {key::f2}),
        typed("Linux console F3", esc("[[C"), {key::f3}),
        typed("Linux console F4", esc("[[D"), {key::f4}),
        typed("Linux console F5", esc("[[E"), {key::f5}),
        typed("Linux console, unknown", esc("[[F"), {}),
    });
}

// The position in the table is the number in the sequence, so an entry added or removed in the
// middle shifts all the keys after it. Several numbers share a key: 1 and 7 are both Home, 4 and 8
// both End.
TEST(KeyDecoder, TildeKeysByNumber) {
    // ESC [ n ~ for every n up to 26; the gaps and the rest are nothing.
    const int by_number[] = {
        0,
        key::home,
        key::insert,
        key::del,
        key::end,
        key::page_up,
        key::page_down,  // 0..6
        key::home,
        key::end,
        0,
        0,
        key::f1,
        key::f2,
        key::f3,  // 7..13
        key::f4,
        key::f5,
        0,
        key::f6,
        key::f7,
        key::f8,
        key::f9,  // 14..20
        key::f10,
        0,
        key::f11,
        key::f12,
        0,
        0,  // 21..26
    };
    std::vector<Row> rows;
    for (int n = 0; n < static_cast<int>(std::size(by_number)); ++n) {
        // A 0 in the table means that no key is expected, not a key with code 0.
        Keys keys = by_number[n] != 0 ? Keys{by_number[n]} : Keys{};
        rows.push_back(typed("CSI " + std::to_string(n) + " ~", esc("[" + std::to_string(n) + "~"), keys));
        // The same number with a modifier must give the same result, for the gaps too.
        rows.push_back(
            typed("CSI " + std::to_string(n) + ";5 ~", esc("[" + std::to_string(n) + ";5~"), keys));
    }
    rows.push_back(typed("CSI ~ without a number", esc("[~"), {}));
    // The paste markers 200 and 201 disappear, but the text between them arrives as ordinary
    // typing.
    rows.push_back(typed("bracketed paste's start", esc("[200~") + "7" + esc("[201~"), {'7'}));
    // Forty nines do not fit an int. The number must not wrap round to one of the known keys.
    rows.push_back(typed("a flood of digits", esc("[" + std::string(40, '9') + "~"), {}));
    expect_rows(rows);
}

// These rows await as many answers as they list, which is what makes the sequences reports. A
// missing column comes out as 0. The report in pieces arrives at 0, 5 and 10 ms, so no gap reaches
// the wait.
TEST(KeyDecoder, CursorReportsAreNoKeys) {
    expect_rows({
        typed("a report", esc("[12;34R"), {}, {{12, 34}}),
        typed("between keys", "a" + esc("[3;1R") + "b", {'a', 'b'}, {{3, 1}}),
        typed("a row alone", esc("[7;R"), {}, {{7, 0}}),
        typed("large", esc("[300;9999R"), {}, {{300, 9999}}),
        {"in pieces", {{0, esc("[12")}, {5, ";3"}, {10, "4R"}}, {}, {{12, 34}}},
        // Esc typed just before the answer: Alt with it, the report alone stays.
        typed("after an Esc", esc(esc("[5;1R")), {}, {{5, 1}}),
        typed("two in one read, in order", esc("[5;1R") + esc("[24;80R"), {}, {{5, 1}, {24, 80}}),
    });
}

TEST(KeyDecoder, OnlyAwaitedAnswersAreReports) {
    // xterm, tmux and VTE send Shift-, Alt- and Ctrl-F3 in the form of a
    // cursor report: when no answer is awaited, that is what it is.
    expect_rows({
        typed("Shift-F3", esc("[1;2R"), {key::f3}),
        typed("Alt-F3", esc("[1;3R"), {key::f3}),
        typed("Ctrl-F3", esc("[1;5R"), {key::f3}),
        typed("Ctrl-Alt-Shift-F3", esc("[1;8R"), {key::f3}),
        typed("Shift-F3 between keys", "1" + esc("[1;2R") + "2", {'1', key::f3, '2'}),
        // One awaited: the first is its answer, the next a key.
        typed("one more than awaited", esc("[3;7R") + esc("[1;2R"), {key::f3}, {{3, 7}}, 1),
        typed("F3 before the answer", esc("OR") + esc("[3;7R"), {key::f3}, {{3, 7}}, 1),
        // Two awaited, one come: the other is still awaited, not a key.
        typed("fewer than awaited", esc("[3;7R"), {}, {{3, 7}}, 2),
    });
    // The counters are not visible through decode(), so a decoder is driven by hand. Two answers
    // are awaited; 4;1R brings the counts to one awaited and one received.
    KeyDecoder decoder;
    decoder.expect_report();
    decoder.expect_report();
    EXPECT_EQ(decoder.awaited(), 2);
    decoder.take(esc("[4;1R"), at(0));
    EXPECT_EQ(decoder.awaited(), 1);
    EXPECT_EQ(decoder.reports(), 1);
    // If clearing also dropped the count, the late answer 1;2R would turn up as an F3 nobody
    // pressed. It is taken as the second report instead, and the same bytes sent once more, with
    // nothing awaited, are F3.
    decoder.clear();  // a Ctrl-Break forgets the keys, not what is awaited
    decoder.take(esc("[1;2R"), at(1));
    EXPECT_EQ(decoder.awaited(), 0);
    EXPECT_EQ(decoder.reports(), 2);
    EXPECT_FALSE(decoder.has_key());
    decoder.take(esc("[1;2R"), at(2));
    ASSERT_TRUE(decoder.has_key());
    EXPECT_EQ(decoder.next_key(), key::f3);
}

// An Esc joins what follows as Alt when that is a character or a key's sequence. Before another
// Esc that starts nothing longer, or before most controls, it stays a key of its own: Esc Esc x is
// Esc, then Alt-x. CR is an exception and gives Alt-Enter, swallowing a following LF, while a bare
// LF after Esc gives Esc and Enter. The two bytes of a glyph make one Alt key, not two.
TEST(KeyDecoder, EscAndAltKeys) {
    std::vector<Row> rows{
        typed("Esc alone", esc(""), {key::esc}),
        typed("Esc Esc", esc(esc("")), {key::esc, key::esc}),
        typed("Esc Esc x", esc(esc("x")), {key::esc, key::alt_x}),
        typed("Alt-Up: Esc before the arrow's sequence", esc(esc("[A")), {key::up}),
        typed("Alt-F1 in application mode", esc(esc("OP")), {key::f1}),
        typed("Esc before Ctrl-C", esc("\x03"), {key::esc, key::ctrl_break}),
        typed("Esc before Ctrl-A", esc("\x01"), {key::esc, key::ctrl_a}),
        typed("Esc before Ctrl-Z", esc("\x1a"), {key::esc, suspend}),
        typed("Esc before LF", esc("\n"), {key::esc, key::enter}),
        typed("Alt with a sign without a scan code", esc("!"), {key::alt_other}),
        typed("Alt with a glyph", esc("\xc3\xa9"), {key::alt_other}),
        typed("Alt-Enter as CR LF", esc("\r\n"), {key::alt_enter}),
    };
    // Esc [, Esc O, Esc ], Esc P... start sequences too: alone for the wait,
    // they are Alt with that key like the rest.
    const std::vector<Alt> alts = alt_keys();
    // The rows hold 13, 12, 11 and 12 characters, and the last three strings one each: 51. A
    // string cut short by mistake would otherwise just test fewer keys.
    EXPECT_EQ(alts.size(), 51U);
    for (const Alt& alt : alts) {
        const Keys keys{key::with_scan_code(alt.scan)};
        rows.push_back(typed(std::string("Alt-") + alt.c, esc(std::string(1, alt.c)), keys));
        // Shift does not change which key was hit, so a capital expects the small letter's code:
        // Alt-e and Alt-E are both 18. Capitals such as O, P and X also open sequences, and come
        // out as Alt keys here because typed() lets the wait pass.
        if (alt.c >= 'a' && alt.c <= 'z') {
            char upper = static_cast<char>(alt.c - 'a' + 'A');
            rows.push_back(typed(std::string("Alt-") + upper, esc(std::string(1, upper)), keys));
        }
    }
    // These two open APC and PM strings. Alone for the wait they are Alt keys, but without a scan
    // code in the table.
    rows.push_back(typed("Alt-_", esc("_"), {key::alt_other}));
    rows.push_back(typed("Alt-^", esc("^"), {key::alt_other}));
    expect_rows(rows);
}

// CR and LF are paired from the left: LF CR LF is one Enter for the LF and one for the pair. The
// NUL row gives its length explicitly because a string built from the bare literal would end at
// the NUL. A control without a name in the key list, such as 7 or 28, passes through as its own
// code.
TEST(KeyDecoder, PlainBytes) {
    expect_rows({
        typed("CR", "\r", {key::enter}),
        typed("CR LF: one Enter", "\r\n", {key::enter}),
        typed("LF", "\n", {key::enter}),
        typed("CR CR", "\r\r", {key::enter, key::enter}),
        typed("LF CR LF", "\n\r\n", {key::enter, key::enter}),
        typed("DEL", "\x7f", {key::backspace}),
        typed("BS", "\b", {key::backspace}),
        typed("Ctrl-Z: a request to suspend",
              "a\x1a"
              "b",
              {'a', suspend, 'b'}),
        typed("NUL", std::string("a\0b", 3), {'a', 'b'}),
        typed("Ctrl-C", "\x03", {key::ctrl_break}),
        typed("the other controls", "\x01\x04\x06\t\x13\x07\x1c",
              {key::ctrl_a, key::ctrl_d, key::ctrl_f, key::tab, key::ctrl_s, 7, 28}),
        typed("ASCII", "az09 ~", {'a', 'z', '0', '9', ' ', '~'}),
    });
}

// Characters arrive as their code page 437 bytes, and one that has no place there becomes a single
// question mark however many bytes it took. The smiley is refused although the code page draws it
// at 1, since that code is Ctrl-A. After a malformed start the next ASCII byte must survive, so a
// broken lead byte before 'a' gives a question mark and then 'a'.
TEST(KeyDecoder, Utf8) {
    expect_rows({
        typed("é", "\xc3\xa9", {0x82}),
        typed("≡", "\xe2\x89\xa1", {0xf0}),
        typed("² and ±", "\xc2\xb2\xc2\xb1", {0xfd, 0xf1}),
        typed("no-break space", "\xc2\xa0", {0xff}),
        typed("a character code page 437 lacks (€)", "\xe2\x82\xac", {'?'}),
        typed("four bytes (an emoji)", "\xf0\x9f\x98\x80", {'?'}),
        typed("a glyph in a control position (☺)", "\xe2\x98\xba", {'?'}),
        typed("a bad lead byte",
              "\xff"
              "a",
              {'?', 'a'}),
        typed("a lone continuation byte",
              "\x80"
              "a",
              {'?', 'a'}),
        typed("an overlong form", "\xc0\x80", {'?'}),
        typed("a surrogate", "\xed\xa0\x80", {'?'}),
        typed("a lead byte before ASCII",
              "\xc3"
              "a",
              {'?', 'a'}),
        typed("cut off at the end", "\xe2\x89", {'?'}),
    });
}

// The wait runs from the latest byte, not the first: pieces at 0, 30, 60 and 90 ms still make one
// Up, though 90 is far beyond 40. Time alone decides nothing until the decoder is asked: Esc at 0
// and [A at 100 are Up when nobody looked in between, but a look at 40 turns them into Esc, [ and
// A. The pairs at 39 and 40 ms pin the limit from both sides. An unfinished sequence with
// parameters is dropped, whereas a bare Esc [ becomes Alt-[.
TEST(KeyDecoder, PiecesAndTheWait) {
    expect_rows({
        // The rest of a sequence within 40 ms of its last byte belongs to it...
        {"Esc, then [A within the wait", {{0, esc("")}, {39, ""}, {39, "[A"}}, {key::up}},
        {"in three pieces", {{0, esc("")}, {30, "["}, {60, "1;5"}, {90, "A"}}, {key::up}},
        {"Esc [ [, then A", {{0, esc("[[")}, {20, "A"}}, {key::f1}},
        {"Esc Esc, then [A", {{0, esc(esc(""))}, {20, "[A"}}, {key::up}},
        {"CR, then LF", {{0, "\r"}, {39, ""}, {39, "\n"}}, {key::enter}},
        {"é in two pieces", {{0, "\xc3"}, {10, "\xa9"}}, {0x82}},
        {"≡ in three pieces", {{0, "\xe2"}, {10, "\x89"}, {20, "\xa1"}}, {0xf0}},
        {"Esc, then x: Alt-x", {{0, esc("")}, {20, "x"}}, {key::alt_x}},
        // ...and bytes that come before anyone has looked are one read.
        {"nobody looked in between", {{0, esc("")}, {100, "[A"}}, {key::up}},
        // Once the wait has passed, what waits is decoded as it stands.
        {"Esc, the wait, then [A", {{0, esc("")}, {40, ""}, {41, "[A"}}, {key::esc, '[', 'A'}},
        {"Esc [, the wait: Alt-[", {{0, esc("[")}, {40, ""}}, {key::alt_left_bracket}},
        {"Esc O, the wait: Alt-O", {{0, esc("O")}, {40, ""}}, {key::alt_o}},
        {"Esc ], the wait: Alt-]", {{0, esc("]")}, {40, ""}}, {key::alt_right_bracket}},
        {"Esc [ 1, the wait", {{0, esc("[1")}, {40, ""}}, {}},
        {"Esc O 5, the wait", {{0, esc("O5")}, {40, ""}}, {}},
        {"Esc [ [, the wait", {{0, esc("[[")}, {40, ""}}, {}},
        {"a cut-off sequence, then the rest", {{0, esc("[1;")}, {40, ""}, {50, "5A"}}, {'5', 'A'}},
        {"CR, the wait, then LF: two", {{0, "\r"}, {40, ""}, {50, "\n"}}, {key::enter, key::enter}},
        {"é cut by the wait", {{0, "\xc3"}, {40, ""}, {50, "\xa9"}}, {'?', '?'}},
        {"Esc Esc, the wait", {{0, esc(esc(""))}, {40, ""}}, {key::esc, key::esc}},
        // A look before the wait is over decodes nothing that waits.
        {"Esc, looked at 39 ms", {{0, esc("")}, {39, ""}}, {}},
        {"CR, looked at 39 ms", {{0, "\r"}, {39, ""}}, {}},
        {"é's lead, looked at 39 ms", {{0, "\xc3"}, {39, ""}}, {}},
        // The wait counts from the latest byte.
        {"the wait restarts", {{0, esc("")}, {30, "["}, {60, ""}, {65, "A"}}, {key::up}},
    });
}

// The ordinary character after most of these sequences shows where the decoder thinks they end:
// stopping early would add stray keys, stopping late would swallow the 'a'. A control byte inside
// a sequence discards what came before it but is itself still decoded, so Ctrl-C gets through even
// in the middle of one.
TEST(KeyDecoder, UnknownSequencesAreNothing) {
    expect_rows({
        typed("CSI Z (Shift-Tab)", esc("[Z") + "a", {'a'}),
        typed("CSI with an unknown final", esc("[5;5x") + "a", {'a'}),
        typed("CSI with an intermediate byte", esc("[1 q") + "a", {'a'}),
        typed("SS3 unknown", esc("Ox") + "a", {'a'}),
        typed("SS3 with a parameter, unknown", esc("O5z") + "a", {'a'}),
        typed("SS3 broken by Ctrl-C", esc("O") + "\x03", {key::ctrl_break}),
        // A control byte inside a CSI breaks it: its start is dropped.
        typed("CSI broken by Ctrl-C", esc("[1") + "\x03" + "a", {key::ctrl_break, 'a'}),
        typed("CSI broken by Esc", esc("[1") + esc("[B"), {key::down}),
    });
}

// What a terminal sends that nobody typed: strings, mouse and focus reports.
TEST(KeyDecoder, TerminalReportsAreNothing) {
    // A string ends at BEL or at Esc \. An Esc followed by something else ends it as well and
    // starts a new key, so a string that was never closed cannot swallow an arrow. X10 mouse
    // reports have no final byte: exactly three bytes after the M belong to them, even when those
    // look like Up. They carry positions offset by 32, so columns past 95 exceed 127 and must not
    // be taken for UTF-8. The '2' at the end of most rows shows that typing resumes at the right
    // byte.
    expect_rows({
        typed("OSC, BEL", esc("]0;title\a") + "2", {'2'}),
        typed("OSC, ST", esc("]0;title") + esc("\\") + "2", {'2'}),
        typed("OSC colour answer", esc("]11;rgb:0000/0000/0000") + esc("\\"), {}),
        typed("OSC holding controls and UTF-8", esc("]2;a\r\n\x03\x1a\xc3\xa9") + "\a" + "2", {'2'}),
        typed("OSC, then a key's sequence", esc("]0;t") + esc("[A"), {key::up}),
        typed("OSC, then Esc Esc", esc("]0;t") + esc(esc("")), {key::esc, key::esc}),
        typed("DCS", esc("P1$r0m") + esc("\\") + "2", {'2'}),
        typed("APC", esc("_Gi=1;OK") + esc("\\") + "2", {'2'}),
        typed("PM", esc("^note") + esc("\\") + "2", {'2'}),
        typed("Alt before an OSC", esc(esc("]0;t\a")) + "2", {key::esc, '2'}),
        typed("X10 mouse", esc("[M !!") + "2", {'2'}),
        typed("X10 mouse beyond column 95", esc("[M \xff\xc0") + "2", {'2'}),
        typed("X10 mouse takes any three bytes", esc("[M") + esc("[A") + "2", {'2'}),
        typed("SGR mouse press", esc("[<0;10;5M") + "2", {'2'}),
        typed("SGR mouse release", esc("[<0;10;5m") + "2", {'2'}),
        typed("urxvt mouse", esc("[32;10;5M") + "2", {'2'}),
        typed("focus in", esc("[I") + "2", {'2'}),
        typed("focus out", esc("[O") + "2", {'2'}),
        {"OSC in pieces", {{0, esc("]0;ti")}, {20, "tle"}, {40, "\a2"}}, {'2'}},
        {"ST split", {{0, esc("]0;t") + "\x1b"}, {10, "\\2"}}, {'2'}},
        {"OSC cut by the wait", {{0, esc("]0;ti")}, {40, ""}, {50, "2"}}, {'2'}},
        {"DCS in pieces", {{0, esc("P")}, {30, "1$r"}, {60, "0m"}, {90, esc("\\") + "2"}}, {'2'}},
        {"X10 mouse in pieces", {{0, esc("[M")}, {10, " !"}, {20, "!2"}}, {'2'}},
        {"X10 mouse cut by the wait", {{0, esc("[M ")}, {40, ""}, {50, "2"}}, {'2'}},
        {"SGR mouse in pieces", {{0, esc("[<0;1")}, {10, "0;5"}, {20, "M2"}}, {'2'}},
        {"focus report in pieces", {{0, esc("")}, {30, "["}, {60, "I2"}}, {'2'}},
    });
}

// C1 controls as their 7-bit forms: in UTF-8 (U+0080..U+009F) and as raw
// bytes of an 8-bit set; SOS strings beside the other strings.
TEST(KeyDecoder, C1ControlsAreTheir7BitForms) {
    // SOS opens with Esc X, so Alt-X has to wait like the other Alt keys that begin a sequence.
    expect_rows({
        typed("SOS, ST", "1" + esc("Xsos") + esc("\\") + "23", {'1', '2', '3'}),
        typed("SOS, BEL", esc("Xsos\a") + "2", {'2'}),
        {"SOS in pieces", {{0, esc("Xs")}, {20, "os"}, {40, esc("\\") + "2"}}, {'2'}},
        {"Esc X, the wait: Alt-X", {{0, esc("X")}, {40, ""}}, {key::alt_x}},
    });
    // A C1 control is its 7-bit letter plus 0x40: [ is 0x5b, which gives 0x9b, and in UTF-8 U+009B
    // is the two bytes C2 9B.
    const std::string csi = "\xc2\x9b", ss3 = "\xc2\x8f", osc = "\xc2\x9d", st = "\xc2\x9c";
    // Such an introducer is no Esc, so once the wait passes alone it leaves nothing, where Esc [
    // would leave Alt-[. U+00A0 lies just past the C1 range and must remain a character. The
    // pieces also split a control between its own two bytes.
    expect_rows({
        typed("CSI A", csi + "A", {key::up}),
        typed("CSI with parameters", csi + "1;5D", {key::left}),
        typed("CSI n ~", csi + "3~", {key::del}),
        typed("CSI 2 J, no key", "1" + csi + "2J" + "2", {'1', '2'}),
        typed("a cursor report", csi + "7;12R", {}, {{7, 12}}),
        typed("SS3 P", ss3 + "P", {key::f1}),
        typed("OSC, C1 ST", osc + "0;title" + st + "2", {'2'}),
        typed("OSC, ESC \\", osc + "0;title" + esc("\\") + "2", {'2'}),
        typed("OSC, 7-bit, C1 ST", esc("]0;t") + st + "2", {'2'}),
        typed("DCS",
              "\xc2\x90"
              "1$r0m" +
                  st + "2",
              {'2'}),
        typed("SOS",
              "1\xc2\x98"
              "sos" +
                  st + "23",
              {'1', '2', '3'}),
        typed("PM",
              "\xc2\x9e"
              "note" +
                  st + "2",
              {'2'}),
        typed("APC",
              "\xc2\x9f"
              "Gi=1" +
                  st + "2",
              {'2'}),
        typed("ST alone", st + "2", {'2'}),
        typed("other C1 controls (NEL, IND)",
              "\xc2\x85\xc2\x84"
              "2",
              {'2'}),
        typed("a C1 control ends a string", osc + "0;t" + csi + "A", {key::up}),
        typed("UTF-8 inside a string", osc + "2;caf\xc3\xa9" + st + "2", {'2'}),
        typed("CSI alone after the wait: nothing, not Alt", csi, {}),
        typed("Alt before a CSI key", esc(csi + "A"), {key::up}),
        typed("a character that is no control", "\xc2\xa0", {0xff}),
        {"CSI in pieces", {{0, "\xc2"}, {10, "\x9b"}, {20, "1;5"}, {30, "A"}}, {key::up}},
        {"C1 ST in pieces",
         {{0, osc + "0;t\xc2"},
          {10,
           "\x9c"
           "2"}},
         {'2'}},
    });
    // These rows run with utf8 false, where 0x80 to 0x9f are controls as single bytes; for a UTF-8
    // terminal the same bytes would be stray continuation bytes and give question marks. Higher
    // bytes are not joined either: E9 A9 comes out as two question marks.
    expect_rows(
        {
            typed("CSI A",
                  "\x9b"
                  "A",
                  {key::up}),
            typed("CSI 2 J, no key",
                  "1\x9b"
                  "2J"
                  "2",
                  {'1', '2'}),
            typed("a cursor report",
                  "\x9b"
                  "3;4R",
                  {}, {{3, 4}}),
            typed("SS3 Q", "\x8fQ", {key::f2}),
            typed("OSC, ST",
                  "\x9d"
                  "0;title\x9c"
                  "2",
                  {'2'}),
            typed("OSC, BEL",
                  "\x9d"
                  "0;title\a2",
                  {'2'}),
            typed("DCS",
                  "\x90"
                  "1$r\x9c"
                  "2",
                  {'2'}),
            typed("SOS",
                  "1\x98sos\x9c"
                  "23",
                  {'1', '2', '3'}),
            typed("PM and APC",
                  "\x9enote\x9c\x9fGi\x9c"
                  "2",
                  {'2'}),
            typed("ST alone, NEL",
                  "\x9c\x85"
                  "2",
                  {'2'}),
            typed("Latin-1 characters",
                  "\xe9\xa9"
                  "2",
                  {'?', '?', '2'}),
            typed("Esc sequences as ever", esc("[B") + esc("]0;t\a") + "2", {key::down, '2'}),
            {"CSI in pieces", {{0, "\x9b"}, {10, "1;5"}, {20, "C"}}, {key::right}},
        },
        false);
}

// The deadline exists only while undecided bytes are held. Esc at 10 ms sets it to 50, and the [
// at 20 moves it to 60.
TEST(KeyDecoder, DeadlineSaysWhenWaitingBytesAreDecoded) {
    KeyDecoder decoder;
    EXPECT_FALSE(decoder.deadline());
    decoder.take("a", at(0));
    EXPECT_FALSE(decoder.deadline());
    decoder.take(esc(""), at(10));
    EXPECT_EQ(decoder.deadline(), at(10) + KeyDecoder::wait);
    decoder.take("[", at(20));
    EXPECT_EQ(decoder.deadline(), at(20) + KeyDecoder::wait);
    // A look with no bytes does not push the deadline back: at 59 it still stands, and at 60 it is
    // reached and the bytes are decoded.
    decoder.take("", at(59));
    EXPECT_TRUE(decoder.deadline());
    decoder.take("", at(60));
    EXPECT_FALSE(decoder.deadline());
    ASSERT_TRUE(decoder.has_key());
    // The 'a' was ready from the start and comes out first, ahead of the key that had to wait.
    EXPECT_EQ(decoder.next_key(), 'a');
    EXPECT_EQ(decoder.next_key(), key::alt_left_bracket);  // Esc [ alone
    EXPECT_FALSE(decoder.has_key());
}

TEST(KeyDecoder, HoldsAndClear) {
    KeyDecoder decoder;
    decoder.take(
        "ab\x03"
        "c" +
            esc(""),
        at(0));
    // Ctrl-C sits behind two other keys, so holds() has to search the whole queue rather than its
    // front.
    EXPECT_TRUE(decoder.holds(key::ctrl_break));
    EXPECT_FALSE(decoder.holds('d'));
    decoder.clear();
    EXPECT_FALSE(decoder.has_key());
    EXPECT_FALSE(decoder.deadline());
    // The Esc that waited is gone too: what follows starts afresh.
    decoder.take("[A", at(1));
    ASSERT_TRUE(decoder.has_key());
    // Had the Esc survived the clear, these bytes would have completed it to Up.
    EXPECT_EQ(decoder.next_key(), '[');
}

TEST(KeyDecoder, ReportsTakenOnceOldestFirst) {
    KeyDecoder decoder;
    decoder.expect_report();
    decoder.expect_report();
    decoder.take(esc("[1;1R") + esc("[2;3R"), at(0));
    // Both answers came in one read, so they have to be queued; keeping just the latest would lose
    // 1;1.
    EXPECT_EQ(decoder.reports_waiting(), 2U);
    for (auto [row, column] : {std::pair{1, 1}, {2, 3}}) {
        auto report = decoder.take_report();
        // The fatal form of the check stops the test before an empty optional is dereferenced.
        ASSERT_TRUE(report);
        EXPECT_EQ(report->row, row);
        EXPECT_EQ(report->column, column);
    }
    EXPECT_FALSE(decoder.take_report());
    // This is a running total of answers received, so taking them does not lower it.
    EXPECT_EQ(decoder.reports(), 2);  // taken or not
}

// The codes are the PC keyboard's, which the console passes on: a change to
// any of them changes what a key is. The keys with a character are their
// codes; the rest are named by their scan codes above every character.
TEST(Keys, CodesAreThePcKeyboards) {
    const std::pair<int, int> characters[] = {
        {key::extended, 0}, {key::ctrl_a, 1},    {key::ctrl_break, 3}, {key::ctrl_d, 4},
        {key::ctrl_f, 6},   {key::backspace, 8}, {key::tab, 9},        {key::enter, 13},
        {key::ctrl_s, 19},  {key::ctrl_z, 26},   {key::esc, 27},
    };
    for (auto [name, code] : characters) EXPECT_EQ(name, code);
    const std::pair<int, int> scan_codes[] = {
        {key::home, 71},
        {key::up, 72},
        {key::page_up, 73},
        {key::left, 75},
        {key::right, 77},
        {key::end, 79},
        {key::down, 80},
        {key::page_down, 81},
        {key::insert, 82},
        {key::del, 83},
        {key::f1, 59},
        {key::f2, 60},
        {key::f3, 61},
        {key::f4, 62},
        {key::f5, 63},
        {key::f6, 64},
        {key::f7, 65},
        {key::f8, 66},
        {key::f9, 67},
        {key::f10, 68},
        {key::f11, 133},
        {key::f12, 134},
        {key::alt_other, 0},
        {key::alt_backspace, 14},
        {key::alt_q, 16},
        {key::alt_r, 19},
        {key::alt_p, 25},
        {key::alt_left_bracket, 26},
        {key::alt_right_bracket, 27},
        {key::alt_enter, 28},
        {key::alt_a, 30},
        {key::alt_quote, 40},
        {key::alt_backquote, 41},
        {key::alt_backslash, 43},
        {key::alt_z, 44},
        {key::alt_slash, 53},
        {key::alt_1, 120},
        {key::alt_8, 127},
        {key::alt_0, 129},
        {key::alt_minus, 130},
        {key::alt_equals, 131},
        {key::alt_tab, 165},
    };
    // Both directions are checked, so the two functions must be inverses for these keys. Staying
    // above 255 matters most for alt_other: its scan code is 0, and without the offset it would
    // equal key::extended.
    for (auto [name, code] : scan_codes) {
        EXPECT_GT(name, 255) << code;  // no character's code
        EXPECT_EQ(key::scan_code(name), code);
        EXPECT_EQ(key::with_scan_code(code), name);
    }
    // Alt with a key, by the keyboard's rows; a capital as its small letter.
    for (const Alt& alt : alt_keys()) {
        // The cast keeps the argument in 0 to 255 even where plain char is signed.
        EXPECT_EQ(key::alt_with(static_cast<unsigned char>(alt.c)), key::with_scan_code(alt.scan)) << alt.c;
        if (alt.c >= 'a' && alt.c <= 'z') {
            EXPECT_EQ(key::alt_with(static_cast<unsigned char>(alt.c - 'a' + 'A')), key::alt_with(alt.c));
        }
    }
    // Alt with a character outside the table still has to yield a key. The last one is a UTF-8
    // lead byte, which is how a glyph after Esc begins.
    for (unsigned char c : {'!', '_', '^', ' ', '\0', '\n', '\xc3'})
        EXPECT_EQ(key::alt_with(c), key::alt_other) << c;
}

}  // namespace
