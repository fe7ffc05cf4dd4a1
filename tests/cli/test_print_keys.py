"""Print mode reads an argument's bytes as the dialogue reads the same keys:
through the terminal's key decoder, so UTF-8 is the screen's character (é is
é, not two glyphs), a byte that is no UTF-8 is '?', DEL is Backspace, an
escape sequence is the key it stands for (an arrow, ignored in a typed line)
and Ctrl-Z, which would suspend the dialogue, is no key."""

from cli import ProgramTest, expect, run


def lines(r):
    return r.out.split("\n")[:-1]


class PrintKeys(ProgramTest):
    """Arguments read as the terminal's keys."""

    def test_an_argument_is_decoded_as_the_terminals_keys(self):
        programs = self.programs
        rootmod = programs["rootmod"]
        # (a's bytes, the echo, what it reads as: the answer whose run it is
        # after the echo, or None for text that is no number)
        cases = [
            ("\u00e9".encode(), "Enter a = \u00e9", None),
            ("1\u00b2".encode(), "Enter a = 1\u00b2", None),
            (b"\xff", "Enter a = ?", None),  # no UTF-8
            (b"\xc3", "Enter a = ?", None),  # its continuation never comes
            ("\u263a".encode(), "Enter a = ?", None),  # a glyph in a control position is not that control
            (b"23\x7f", "Enter a = 2", "2"),  # DEL: Backspace
            (b"23\x08", "Enter a = 2", "2"),
            (b"1\x1b[A3", "Enter a = 13", "13"),  # an arrow, ignored in a typed line
            (b"1\x1bOB3", "Enter a = 13", "13"),  # the same in application mode
            (b"1\x1b[15~3", "Enter a = 13", "13"),  # F5
            (b"1\x1bx3", "Enter a = 13", "13"),  # Alt-x
            (b"2\x1a", "Enter a = 2", "2"),  # Ctrl-Z: no key
            (b"99\x1b2", "Enter a = 99", "99"),  # Esc and a digit: Alt with it
        ]
        for typed, echo, reads_as in cases:
            r = run([rootmod, typed, "17"])
            expect(lines(r)[:1] == [echo], "the echo of %r" % typed, r)
            if reads_as is None:
                expect(r.code == 106, "%r is no number" % typed, r)
            else:
                like = run([rootmod, reads_as, "17"])
                expect((r.code, lines(r)[1:], r.err) == (like.code, lines(like)[1:], like.err),
                       "%r reads as %s" % (typed, reads_as), r)
        # Under a locale that is not UTF-8 the character still is one: its stand-in.
        r = run([rootmod, "\u00e9".encode(), "17"], env={"LC_ALL": "C"})
        expect(lines(r)[:1] == ["Enter a = ?"], "\u00e9 under LC_ALL=C: one cell", r)
