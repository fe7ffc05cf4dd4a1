"""Messages follow the locale as the screen does: a glyph in a line on
standard error goes out in UTF-8 under a UTF-8 locale, and elsewhere as the
screen's ASCII stand-in (≤ "<=", │ "|"), so that it reads in any terminal."""

from cli import ProgramTest, expect, run

STAND_INS = {"\u2264": "<=", "\u2502": "|"}
# Locales as the user sets them: by LANG alone, by LC_ALL, and one named
# but not installed (judged by its name).
NOT_UTF8 = [{"LC_ALL": "", "LC_CTYPE": "", "LANG": "C"}, {"LC_ALL": "C"}, {"LC_ALL": "POSIX"},
            {"LC_ALL": "xx_YY.ISO-8859-1"}]
UTF8 = [{"LC_ALL": "C.UTF-8"}, {"LC_ALL": "", "LC_CTYPE": "", "LANG": "xx_YY.UTF-8"}]


class Messages(ProgramTest):
    """The glyphs of the messages on standard error."""

    def test_refusals_on_standard_error_follow_the_locale(self):
        programs = self.programs
        mulwalk = programs["mulwalk"]
        for answers, glyphs in ((["1", "999", "1", "9"], "\u2502a\u2502 \u2264 100"),
                                (["10", "1", "1", "1"], "1 \u2264 d \u2264 9"),
                                (["1", "1", "1", "34"], "1 \u2264 m \u2264 33")):
            shown = {}
            for env in UTF8 + NOT_UTF8:
                r = run([mulwalk] + answers, env=env)
                expect(r.code == 2 and r.out == "" and r.err.count("\n") == 1, "mulwalk %s" % answers, r)
                shown[str(env)] = r
            utf8 = shown[str(UTF8[0])].err
            expect(glyphs in utf8, "the glyphs in UTF-8 under %s" % UTF8[0], shown[str(UTF8[0])])
            plain = "".join(STAND_INS.get(c, c) for c in utf8)
            for env in UTF8:
                expect(shown[str(env)].err == utf8, "UTF-8 under %s" % env, shown[str(env)])
            for env in NOT_UTF8:
                expect(shown[str(env)].err == plain, "the stand-ins under %s" % env, shown[str(env)])

    def test_every_message_fits_80_columns(self):
        # Each line on standard error, in characters: the usage, an unknown
        # option, the refusals of print mode at their longest bounds (d = 9),
        # a missing answer, no terminal; and every line of --help.
        mulwalk, rootmod = self.programs["mulwalk"], self.programs["rootmod"]
        runs = [[mulwalk, "1"], [rootmod, "1", "2", "3"], [mulwalk, "--unknown-option"],
                [rootmod, "-x"], [mulwalk, "10", "1", "1", "1"], [mulwalk, "9", "1e19", "1", "1"],
                [mulwalk, "9", "1", "-1e19", "1"], [mulwalk, "9", "1", "1", "-5"], [mulwalk, "2", "1", "1", ""],
                [rootmod], [mulwalk]]
        for args in runs:
            r = run(args)
            expect(r.code in (1, 2) and r.err, "a message", r)
            for line in r.err.splitlines():
                expect(len(line) <= 80, "a line of %d columns: %r" % (len(line), line), r)
        for path in (mulwalk, rootmod):
            r = run([path, "--help"])
            for line in r.out.splitlines():
                expect(len(line) <= 80, "a line of --help of %d columns: %r" % (len(line), line), r)
