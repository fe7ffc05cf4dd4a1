"""Glyphs by the locale: where its character set is not UTF-8 (LANG=C,
LC_ALL=C, LC_CTYPE=C) every glyph goes out as an ASCII stand-in that says
what it says, some of two columns (x^2, <=, +-): the run leaves the same
rows as under UTF-8 with each glyph replaced by its stand-in, the rest of a
row moved right where one is wider, and nothing written is outside ASCII.
The cursor stands where the text puts it, a redraw included."""


from harness import Failure, Pane, TerminalTest, expect_equal, expect_rows, notice_text

STAND_INS = {"≤": "<=", "≡": "=", "│": "|", "²": "^2", "±": "+-", "∙": "*"}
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



def plain(text):
    return "".join(STAND_INS.get(c, c) for c in text)


def typed_over_the_hint(pane, utf8):
    """mulwalk's first question, its answer typed over the hint "1 ≤ d ≤ 9"
    (after an empty line), refused, typed again after the hint's end on its
    row, and drawn anew after the window was too small: at each step the
    hint's row and the cursor are as the model has them, the columns mapped
    past each stand-in of two columns."""
    def shows(row, column, what):
        # The row as the model has it (UTF-8), and the cursor's model column on it.
        wanted = row if utf8 else plain(row)
        at = column if utf8 else len(plain(row.ljust(column - 1)[:column - 1])) + 1
        pane.wait_for(lambda p: p.screen_rows()[2] == wanted and p.cursor() == (at, 3),
                      "%s: row 3 %r, the cursor in column %d" % (what, wanted, at))

    pane.wait_for(lambda p: p.screen_rows()[2] == ("1 ≤ d ≤ 9" if utf8 else "1 <= d <= 9"), "the hint")
    expect_equal((11, 2), pane.cursor(), "the cursor after the question")
    pane.send_key("Enter")
    shows("1 ≤ d ≤ 9", 1, "after an empty line")
    pane.send_text("123")  # over the first ≤: the rest of the row moves left
    shows("123 d ≤ 9", 4, "123 typed over the hint")
    pane.send_text("45")
    shows("12345 ≤ 9", 6, "12345 typed over the hint")
    pane.send_key("Enter")  # refused: back to just after the question, on this row
    shows("12345 ≤ 9", 11, "12345 refused")
    pane.send_text("3")  # after the ≤ that is wider now
    shows("12345 ≤ 9 3", 12, "3 typed after the hint")
    pane.resize(60, 25)
    pane.wait_for(notice_text("mulwalk", 60, 25))
    pane.resize(80, 25)
    shows("12345 ≤ 9 3", 12, "the redraw at 80x25")
    pane.send_key("C-c")
    expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")
    pane.expect_restored()


class WiderStandIns(TerminalTest):
    """A row that a stand-in of two columns moves."""

    def test_typing_over_a_hint_refusing_and_a_redraw(self):
        for setting, utf8 in (("", True), ("env LC_ALL=C ", False)):
            with Pane(80, 25, self.programs) as pane:
                pane.record_output()
                pane.start(setting + "./mulwalk")
                typed_over_the_hint(pane, utf8)
                if not utf8 and any(b >= 0x80 for b in pane.recorded_output()):
                    raise Failure("bytes outside ASCII under LC_ALL=C")
