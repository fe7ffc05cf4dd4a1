"""The glyphs where the locale is not UTF-8 (cron, env -i, containers): each
goes out as an ASCII stand-in that says what the glyph says (x^2 for x²,
<= for ≤, +- for ±), in print mode's text and in the messages on standard
error alike, even where that moves the rest of a line by a column."""

from cli import ProgramTest, expect, run

C = {"LC_ALL": "C"}
STAND_INS = {"\u2264": "<=", "\u2261": "=", "\u2502": "|", "\u00b2": "^2", "\u00b1": "+-", "\u2219": "*"}

# Lines of the programs' texts that hold each glyph (≤ ≡ │ ² ± ∙), under
# UTF-8 and under C: (the command line, where, the line under UTF-8, under C).
LINES = [
    (["rootmod", "2", "17"], "out", "16 = 2 \u22191", "16 = 2 *1"),
    (["rootmod", "2", "17"], "out", "Then 2\u00b2 \u2261 2\u22192 (mod 17)", "Then 2^2 = 2*2 (mod 17)"),
    (["rootmod", "2", "17"], "out", "6\u00b2 \u2261 2 (mod 17)", "6^2 = 2 (mod 17)"),
    (["rootmod", "5", "15"], "out", "not \u00b11 (mod p) as it should be.", "not +-1 (mod p) as it should be."),
    (["rootmod", "3", "91"], "out", "because 27\u00b2 \u2261 1 (mod p)", "because 27^2 = 1 (mod p)"),
    (["rootmod", "3", "91"], "out", "but 27 is not \u2261 \u00b11 (mod p) as it should be.",
     "but 27 is not = +-1 (mod p) as it should be."),
    (["mulwalk", "2", "1234", "-5678", "97"], "out", "Since m\u00b2 < 10000, we may calculate a*b,",
     "Since m^2 < 10000, we may calculate a*b,"),
    (["mulwalk", "2", "1234", "-5678", "97"], "out", "1234*-5678 \u2261 46 (mod 97)", "1234*-5678 = 46 (mod 97)"),
    (["mulwalk", "1", "12", "5", "13"], "out", "Since \u2502r*b + s\u2502 < (g/2)*m + m < g*m \u2264 100,",
     "Since |r*b + s| < (g/2)*m + m < g*m <= 100,"),
    (["mulwalk", "1", "12", "5", "13"], "out", "say r*b + s \u2261 s' (mod m), 0 \u2264 s < m.",
     "say r*b + s = s' (mod m), 0 <= s < m."),
    (["mulwalk", "1", "12", "5", "13"], "out", "              \u2264 100.", "              <= 100."),
    (["mulwalk", "1", "101", "5", "7"], "err",
     'mulwalk: refused at "a =": a whole number \u2502a\u2502 \u2264 100 is needed',
     'mulwalk: refused at "a =": a whole number |a| <= 100 is needed'),
    (["mulwalk", "10", "1", "1", "1"], "err",
     'mulwalk: refused at "where d =": a whole number 1 \u2264 d \u2264 9 is needed',
     'mulwalk: refused at "where d =": a whole number 1 <= d <= 9 is needed'),
    (["mulwalk", "1", "1", "1", "34"], "err",
     'mulwalk: refused at "m =": a whole number 1 \u2264 m \u2264 33 is needed',
     'mulwalk: refused at "m =": a whole number 1 <= m <= 33 is needed'),
]


class StandIns(ProgramTest):
    """Print mode and the messages under LC_ALL=C."""

    def test_each_glyph_has_a_stand_in_that_says_the_same(self):
        shown = "".join(utf8 for _, _, utf8, _ in LINES)
        expect(all(g in shown for g in STAND_INS), "the table holds every glyph")
        for args, where, utf8, plain in LINES:
            command = [self.programs[args[0]]] + args[1:]
            for env, line in (({}, utf8), (C, plain)):
                r = run(command, env=env)
                expect(line in getattr(r, where).split("\n"), "%s %s: the line %r" % (env, args, line), r)

    def test_the_text_is_the_utf8_text_with_the_stand_ins(self):
        # Every line of the runs above, on both streams: nothing else changes,
        # and nothing outside ASCII goes out.
        for args in sorted({tuple(args) for args, _, _, _ in LINES}):
            command = [self.programs[args[0]]] + list(args[1:])
            utf8, plain = run(command), run(command, env=C)
            expect(plain.code == utf8.code, "%s: the same status" % (args,), plain)
            for stream in ("out", "err"):
                wanted = "".join(STAND_INS.get(c, c) for c in getattr(utf8, stream))
                expect(getattr(plain, stream) == wanted, "%s: standard %s" % (args, stream), plain)
                expect(getattr(plain, stream).isascii(), "%s: ASCII only" % (args,), plain)
