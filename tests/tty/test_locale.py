"""Glyphs by the locale: where its character set is not UTF-8 (LANG=C,
LC_ALL=C, LC_CTYPE=C) every glyph goes out as one ASCII byte, so each row
keeps its columns: the run leaves the same rows as under UTF-8 with each glyph
replaced by its stand-in, and nothing written is outside ASCII."""


from harness import Failure, Pane, TerminalTest, expect_equal, expect_rows

STAND_INS = {"≤": "<", "≡": "=", "│": "|", "²": "2", "±": "+", "∙": "*"}
# The program, its answers in turn, and the glyphs its rows must hold.
RUNS = [("mulwalk", ["2", "1234", "-5678", "97"], "≡²"),
        ("rootmod", ["2", "17"], "≡²∙"),
        ("mulwalk", ["1", "-12", "5", "13"], "≡≤│")]
# How the locale is made other than UTF-8, under the shell's LANG=C.UTF-8.
NOT_UTF8 = ["env LANG=C", "env LC_ALL=C", "env LC_CTYPE=C", "env -u LANG"]


def run(programs, command, answers):
    """Runs `./r command` with the answers and a key at every pause; gives
    the rows it left (from its command row down to the next prompt) and the
    bytes written to the terminal meanwhile."""
    with Pane(80, 25, programs) as pane:
        pane.record_output()
        pane.start(command)
        for value in answers:
            # Each question ends with "= " and waits just after it.
            pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1].endswith(" =") and
                          p.cursor()[0] == len(p.screen_rows()[p.cursor()[1] - 1]) + 2, "a question")
            pane.type_line(value)
        pane.answer_pauses()
        expect_equal(0, pane.wait_exit(), "exit code of %s" % command)
        pane.expect_restored()
        written = pane.recorded_output()
        rows = pane.all_rows()
        return rows[rows.index("$ ./r " + command) + 1:], written


class StandIns(TerminalTest):
    """Rows and bytes under a locale that is not UTF-8."""

    def test_stand_ins_keep_the_columns(self):
        for name, answers, glyphs in RUNS:
            utf8_rows, _ = run(self.programs, "./" + name, answers)
            shown = "".join(utf8_rows)
            if any(g not in shown for g in glyphs):
                raise Failure("the %s run under UTF-8 lacks some of %s:\n%s" % (name, glyphs, "\n".join(utf8_rows)))
            expected = ["".join(STAND_INS.get(c, c) for c in row) for row in utf8_rows]
            for setting in NOT_UTF8:
                command = "%s ./%s" % (setting, name)
                rows, written = run(self.programs, command, answers)
                expect_rows(expected, rows, "rows of %s" % command)
                outside = sorted({b for b in written if b >= 0x80})
                if outside:
                    raise Failure("%s wrote bytes outside ASCII: %s" % (command, outside))

