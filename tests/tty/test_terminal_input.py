"""Input that nobody typed never becomes text: what a terminal sends of its
own (OSC, DCS, APC and PM strings, mouse and focus reports, sequences the
program does not know), sent into the pane as raw bytes while an answer is
typed and at a pause; a modified F3, which has the form of the terminal's
answer to the cursor query, is a key; a long paste costs nothing."""

import os
import select
import time

from harness import (MULWALK_QUESTIONS, PAUSE, BarePty, Failure, Pane, TerminalTest, expect_equal,
                     waiting_at)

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

    def test_c1_controls_and_sos_strings(self):
        # "1", a string or a C1 control, "23": the answer a = 123 (taken
        # for 1sos23 it would end with run-time error 106). In UTF-8 the C1
        # controls are U+0080..U+009F, in an 8-bit locale raw bytes.
        utf8_c1 = [b"\x1bXsos\x1b\\", b"\xc2\x98sos\xc2\x9c", b"\xc2\x9b2J", b"\xc2\x9d0;t\xc2\x9c",
                   b"\xc2\x85"]
        raw_c1 = [b"\x98sos\x9c", b"\x9b2J", b"\x9d0;t\x9c", b"\x9d0;t\x07", b"\x85"]
        with Pane(80, 25, self.programs) as pane:
            for command, sequences in (("./rootmod", utf8_c1), ("env LC_ALL=C ./rootmod", raw_c1)):
                for sequence in sequences:
                    pane.start(command)
                    pane.wait_for(waiting_at("Enter a = "), "the question for a")
                    pane.send_text("1")
                    pane.send_bytes(sequence)
                    pane.send_text("23")
                    pane.wait_for(waiting_at("Enter a = 123"), "123 and nothing else for %r" % sequence)
                    pane.send_key("Enter")
                    pane.answer("Enter p = ", "7")
                    expect_equal(0, pane.wait_exit(), "exit code after %r" % sequence)


class ModifiedF3(TerminalTest):
    """Shift-, Alt- and Ctrl-F3 come from xterm, tmux and VTE in the form of
    the answer to the cursor query (ESC [ 1 ; 2 R, ESC [ 1 ; 3 R, ESC [ 1 ; 5 R).
    Typed in a line they are ignored as F3 is, and the cursor query after a
    resize or a stop finds the cursor where it is: the screen stays under
    the shell's rows."""

    def test_shift_f3_then_a_resize_and_a_stop(self):
        with Pane(80, 40, self.programs) as pane:
            pane.type_line("printf 'one\\ntwo\\nthree\\n'")
            pane.start("./rootmod")
            pane.wait_for(waiting_at("Enter a = "), "the question for a")
            pane.send_key("S-F3")
            pane.send_text("1")
            pane.send_key("C-F3", "M-F3")
            pane.send_text("2")
            pane.wait_for(waiting_at("Enter a = 12"), "12 typed, the F3s ignored")
            shell = pane.screen_rows()[:5]
            expect_equal(["$ printf 'one\\ntwo\\nthree\\n'", "one", "two", "three", "$ ./r ./rootmod"], shell,
                         "the shell's rows")
            pane.resize(80, 30)
            pane.wait_rows(shell + ["Enter a = 12"] + [""] * 24, "the window after the resize")
            pane.wait_for(waiting_at("Enter a = 12"), "the cursor after 12, after the resize")
            pane.send_key("S-F3")
            pane.send_key("C-z")
            pane.wait_for(lambda p: p.at_prompt(), "the shell's prompt after Ctrl-Z")
            stopped = [row for row in pane.screen_rows() if row]
            pane.type_line("fg")
            pane.wait_for(waiting_at("Enter a = 12"), "the question again after fg")
            # Under everything the shell wrote, "fg" and the command it names included.
            expect_equal(stopped[:-1] + ["$ fg", "./r ./rootmod", "Enter a = 12"],
                         [row for row in pane.screen_rows() if row], "the rows after fg")
            pane.type_line("3")
            pane.answer("Enter p = ", "17")
            expect_equal(0, pane.wait_exit(), "exit code")


def paste_into_the_first_question(path, paste):
    """rootmod on a terminal of its own: `paste` typed in one go at "Enter a = ",
    as fast as the terminal takes it. Gives the seconds from the first byte to
    the end of the answer (the next question, or the run-time error 106), and
    what the program wrote."""
    pty = BarePty(path, 80, 25)
    try:
        pty.read_until(b"\x1b[6n", "the cursor position query")
        os.write(pty.master, b"\x1b[1;1R")
        pty.read_until(b"Enter a = ", "the first question")
        started = time.monotonic()
        sent = 0
        while sent < len(paste):
            sent += pty.type(paste[sent:sent + 4096])
            if select.select([pty.master], [], [], 0)[0]:
                pty.output += os.read(pty.master, 65536)
        # Far above the fraction of a second it takes; the square of its
        # length took minutes.
        deadline = started + 60
        while b"Enter p = " not in pty.output and b"Runtime error" not in pty.output:
            if time.monotonic() > deadline:
                raise Failure("the paste of %d bytes is still being taken after 60 s" % len(paste))
            if select.select([pty.master], [], [], 0.01)[0]:
                pty.output += os.read(pty.master, 65536)
        return time.monotonic() - started, pty.output
    finally:
        pty.close()


class LongPaste(TerminalTest):
    """Keys beyond a line's 126 characters cost next to nothing: a paste of a
    megabyte, of blanks, of a character outside ASCII, of bytes that are no
    UTF-8, is taken at once and only its first 126 characters count."""

    def test_a_megabyte_pasted_into_an_answer(self):
        megabyte = 1 << 20
        for what, fill, outcome in ((b"blanks", b" ", b"Enter p = "),
                                    (b"e acute", "\u00e9".encode(), b"Runtime error 106"),
                                    (b"bytes that are no UTF-8", b"\xff", b"Runtime error 106")):
            took, output = paste_into_the_first_question(
                self.programs["rootmod"], b"3" + fill * (megabyte // len(fill)) + b"\r")
            print("1 MB of %s taken in %.2f s" % (what.decode(), took))
            if outcome not in output:
                raise Failure("after 1 MB of %s: %r" % (what.decode(), output[-200:]))
            # Echoed: the 3 and 125 more characters, no more.
            echoed = output.split(b"Enter a = ", 1)[1].split(b"\r\n", 1)[0]
            glyph = b"?" if fill == b"\xff" else fill
            expect_equal(125, echoed.count(glyph), "characters of %s echoed" % what.decode())
