"""Input that nobody typed never becomes text: what a terminal sends of its
own (OSC, DCS, APC and PM strings, mouse and focus reports, sequences the
program does not know), sent into the pane as raw bytes while an answer is
typed and at a pause."""

import os

from harness import MULWALK_QUESTIONS, PAUSE, Failure, Pane, TerminalTest, expect_equal, waiting_at

# Each as a terminal sends it; none is a key.
REPORTS = [
    b"\x1b]0;a title\x07",            # OSC: a window title, ended by BEL
    b"\x1b]11;rgb:0000/0000/0000\x1b\\",  # OSC: a colour, ended by ST
    b"\x1bP1$r0m\x1b\\",               # DCS: a status report
    b"\x1b_Gi=1;OK\x1b\\",             # APC
    b"\x1b^note\x1b\\",                # PM
    b"\x1b[M !!",                      # an X10 mouse report
    b"\x1b[<0;10;5M\x1b[<0;10;5m",     # SGR mouse press and release
    b"\x1b[I\x1b[O",                   # focus in and out
    b"\x1b[200~\x1b[201~",             # bracketed paste's marks, nothing between
    b"\x1b[5;5x\x1bO5z",               # a CSI and an SS3 sequence of no key
]


class ReportsAreNoKeys(TerminalTest):
    """Reports and strings from the terminal, while an answer is typed and at a pause."""

    def test_reports_while_an_answer_is_typed(self):
        with Pane(80, 25, self.programs) as pane:
            pane.start("./mulwalk")
            pane.wait_for(waiting_at("where d = "), "the question for d")
            pane.send_text("2")
            pane.wait_for(waiting_at("where d = 2"), "2 echoed")
            # (Reports in pieces, as a slow link brings them, are the key
            # decoder's table test's: here the pieces' timing is tmux's.)
            for report in REPORTS:
                pane.send_bytes(report)
            pane.send_text("3")
            pane.wait_for(waiting_at("where d = 23"), "the answer as typed, and nothing else")
            pane.send_key("BSpace")
            pane.send_key("Enter")
            pane.wait_for(waiting_at("  a = "), "the question for a: d = 2 taken")
            pane.send_key("C-c")
            expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")

    def test_reports_at_a_pause(self):
        # None ends the pause; a key typed after them does.
        with Pane(80, 25, self.programs) as pane:
            pane.start("./mulwalk")
            for prompt, value in zip(MULWALK_QUESTIONS, ("1", "2", "3", "5")):
                pane.wait_for(waiting_at(prompt), "the question %r" % prompt)
                pane.type_line(value)
            pane.wait_for(waiting_at(PAUSE + " "), "the first pause")
            for report in REPORTS:
                pane.send_bytes(report)
            pane.expect_still_running()
            if pane.screen_rows()[pane.cursor()[1] - 1] != PAUSE:
                raise Failure("the pause has ended without a key\n" + pane.dump())
            pane.send_key("Enter")
            pane.wait_for("2*3 ≡ 1 (mod 5)")
            pane.wait_for(waiting_at(PAUSE + " "), "the last pause")
            pane.send_key("Enter")
            expect_equal(0, pane.wait_exit(), "exit code")
            pane.expect_restored()
