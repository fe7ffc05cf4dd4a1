"""The real terminal under the programs: what the user's terminal is left like
after every way out, redirections, no terminal at all, a narrow one, and the
keys as terminals send them."""

import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time

from harness import (MULWALK_QUESTIONS, PAUSE, TIMEOUT, BarePty, Failure, Pane, TerminalTest, expect_equal,
                     expect_rows, runtime_error_report, waiting_at)

QUESTION_D = ["$ ./r ./mulwalk", "Suppose that arithmetic can be performed up to 2d digits,",
              "where d =", "1 ≤ d ≤ 9"]
REPORT = runtime_error_report(106)


def start_mulwalk(pane, command="./mulwalk"):
    pane.start(command)
    pane.wait_for(waiting_at("where d = "), "the question for d")


def answer_mulwalk(pane, d, a, b, m):
    for prompt, value in zip(MULWALK_QUESTIONS, (d, a, b, m)):
        pane.wait_for(waiting_at(prompt), "the question %r" % prompt)
        pane.type_line(value)


def expect_prompt_after(pane, last_rows):
    """The shell's prompt stands on the row right under `last_rows`."""
    rows = pane.all_rows()
    expect_rows(list(last_rows) + ["$"], rows[-len(last_rows) - 1:], "rows before the prompt")


# ---- every way out restores the terminal -----------------------------------

class WaysOut(TerminalTest):
    """Every way out restores the terminal; redirections, no terminal, one too small."""

    def test_normal_end_with_input_redirected(self):
        # The dialogue still comes from the terminal, whatever standard input is.
        with Pane(80, 25, self.programs) as pane:
            start_mulwalk(pane, "./mulwalk </dev/null")
            answer_mulwalk(pane, "1", "2", "3", "5")
            expect_equal(0, pane.finish(), "exit code")
            pane.expect_restored()
            expect_prompt_after(pane, ["", "2*3 ≡ 1 (mod 5)"])

    def test_ctrl_c(self):
        with Pane(80, 25, self.programs) as pane:
            start_mulwalk(pane)
            pane.send_text("12")
            # A break discards the keys typed before it that the program has
            # not yet taken: let it echo them first.
            pane.wait_for(waiting_at("where d = 12"), "the echo of 12")
            pane.send_key("C-c")
            expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")
            pane.expect_restored()
            expect_rows(QUESTION_D[:2] + ["where d = 12^C", "1 ≤ d ≤ 9", "$"], pane.all_rows())

    def test_ctrl_c_at_a_pause(self):
        with Pane(80, 25, self.programs) as pane:
            start_mulwalk(pane)
            answer_mulwalk(pane, "1", "2", "3", "5")
            pane.wait_for(PAUSE)
            pane.send_key("C-c")
            expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")
            pane.expect_restored()
            # The pause row scrolls up under the "^C" line end; the prompt follows it.
            expect_equal([PAUSE + " ^C", "$"],
                         pane.screen_rows()[-2:], "the last two rows")

    def test_glyphs_follow_the_locale(self):
        # UTF-8 glyphs where the locale's name or character set says UTF-8, even
        # for a locale that is not installed; ASCII stand-ins elsewhere.
        hint = QUESTION_D[3]
        for locale, utf8 in (("C.UTF-8", True), ("xx_YY.UTF-8", True), ("xx_YY.utf8", True),
                             ("C", False), ("xx_YY.ISO-8859-1", False)):
            with Pane(80, 25, self.programs) as pane:
                start_mulwalk(pane, "env LC_ALL=%s ./mulwalk" % locale)
                shown = pane.screen_rows()[pane.cursor()[1]]
                pane.send_key("C-c")
                expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")
            if utf8:
                expect_equal(hint, shown, "the hint under LC_ALL=%s" % locale)
            elif shown != hint.replace("\u2264", "<="):
                raise Failure("under LC_ALL=%s the hint should be its ASCII stand-ins: %r" % (locale, shown))

    def test_runtime_error_report_under_the_answer(self):
        with Pane(80, 25, self.programs) as pane:
            start_mulwalk(pane)
            pane.type_line("abc")
            expect_equal(106, pane.wait_exit(), "exit code of the run-time error")
            pane.expect_restored()
            rows = pane.all_rows()
            expect_rows(QUESTION_D[:2] + ["where d = abc"], rows[:3])
            if len(rows) != 5 or not REPORT.match(rows[3]) or rows[4] != "$":
                raise Failure("expected the report on the row under the answer, then the prompt:\n" + pane.dump())

    def test_runtime_error_report_with_output_redirected(self):
        # The report goes to the file; the screen shows the dialogue and then the prompt.
        with Pane(80, 25, self.programs) as pane:
            start_mulwalk(pane, "./mulwalk >out")
            pane.type_line("abc")
            expect_equal(106, pane.wait_exit(), "exit code of the run-time error")
            pane.expect_restored()
            expect_rows(["$ ./r ./mulwalk >out"] + QUESTION_D[1:2] + ["where d = abc", "1 ≤ d ≤ 9", "$"],
                        pane.all_rows())
            report = pane.read_file("out")
            if not (report.endswith("\n") and REPORT.match(report[:-1])):
                raise Failure("standard output holds %r, not the report and a line end" % report)

    def test_runtime_error_report_to_another_terminal(self):
        # Standard output is a terminal, but not the one of the dialogue: the
        # report goes there, and the dialogue's screen is left as with a file.
        master, slave = os.openpty()
        try:
            with Pane(80, 25, self.programs) as pane:
                command = "./mulwalk >%s" % os.ttyname(slave)
                start_mulwalk(pane, command)
                pane.type_line("abc")
                expect_equal(106, pane.wait_exit(), "exit code of the run-time error")
                pane.expect_restored()
                expect_rows(["$ ./r " + command] + QUESTION_D[1:2] + ["where d = abc", "1 ≤ d ≤ 9", "$"],
                            pane.all_rows())
            received = b""
            while select.select([master], [], [], 1.0)[0]:
                chunk = os.read(master, 4096)
                if not chunk:
                    break
                received += chunk
            # The other terminal turns the line end into CR LF.
            text = received.decode("utf-8", errors="replace").replace("\r\n", "\n")
            if not (text.endswith("\n") and REPORT.match(text[:-1])):
                raise Failure("the other terminal got %r, not the report and a line end" % text)
        finally:
            os.close(master)
            os.close(slave)

    def test_signals_from_outside(self):
        # (signal, exit code the shell sees, what the screen shows after it). The
        # end signals end the program by themselves once the terminal is
        # restored: the script that ran it names them (tests/tty/test_signals.py
        # has the others).
        cases = [
            (signal.SIGTERM, 128 + signal.SIGTERM, ["where d =", "1 ≤ d ≤ 9", "Terminated", "$"]),
            (signal.SIGHUP, 128 + signal.SIGHUP, ["where d =", "1 ≤ d ≤ 9", "Hangup", "$"]),
            (signal.SIGINT, 255, ["where d = ^C", "1 ≤ d ≤ 9", "$"]),
        ]
        for sig, code, last_rows in cases:
            with Pane(80, 25, self.programs) as pane:
                start_mulwalk(pane)
                os.kill(pane.pid(), sig)
                expect_equal(code, pane.wait_exit(), "exit code after %s" % sig.name)
                pane.expect_restored()
                expect_rows(QUESTION_D[:2] + last_rows, pane.all_rows(), "after %s" % sig.name)

    def test_crash_signals(self):
        # A crash restores the terminal too, then dies by the signal.
        for sig in (signal.SIGSEGV, signal.SIGABRT):
            with Pane(80, 25, self.programs) as pane:
                start_mulwalk(pane)
                os.kill(pane.pid(), sig)
                expect_equal(128 + sig, pane.wait_exit(), "exit code after %s" % sig.name)
                pane.expect_restored()
                rows = pane.all_rows()
                expect_rows(QUESTION_D[:2] + ["where d ="], rows[:3], "after %s" % sig.name)

    def test_no_terminal(self):
        for name, path in self.programs.items():
            with open(os.devnull) as nothing:
                result = subprocess.run(["setsid", "-w", path], stdin=nothing, capture_output=True, timeout=30)
            expect_equal(1, result.returncode, "%s exit code without a terminal" % name)
            expect_equal(b"", result.stdout, "%s standard output" % name)
            expect_equal(("%s: needs an interactive terminal\n" % name).encode(), result.stderr,
                         "%s standard error" % name)

    def test_terminal_that_cannot_be_set_up(self):
        # Too few descriptors to set the terminal up (five: the standard
        # three and the terminal leave one, where the pipe that wakes its
        # waits on a signal needs two; the program's loading and the
        # sanitizers' runtime need that many): the cause on standard error,
        # exit code 1, the terminal untouched.
        with Pane(80, 25, self.programs) as pane:
            for name in self.programs:
                pane.start("sh -c 'exec 2>err; ulimit -n 5; exec ./%s'" % name)
                expect_equal(1, pane.wait_exit(), "%s exit code with ulimit -n 5" % name)
                pane.expect_restored()
                expect_equal("%s: cannot use the terminal: Too many open files\n" % name,
                             pane.read_file("err"), "standard error with ulimit -n 5")

    def test_small_terminal_refused(self):
        # Under 80 columns or under 24 rows: one line on standard error, exit
        # code 1, the terminal untouched; 80x24 itself is enough.
        cases = [(79, 25, "needs a terminal at least 80 columns wide, this one has 79"),
                 (80, 23, "needs a terminal at least 24 rows high, this one has 23"),
                 (70, 10, "needs a terminal at least 80 columns wide, this one has 70")]
        for width, height, message in cases:
            with Pane(width, height, self.programs) as pane:
                for name in self.programs:
                    pane.start("./" + name)
                    expect_equal(1, pane.wait_exit(), "exit code in %dx%d" % (width, height))
                    pane.expect_restored()
                    expect_prompt_after(pane, ["$ ./r ./" + name, "%s: %s" % (name, message)])
                    pane.start("./%s 2>err" % name)
                    expect_equal(1, pane.wait_exit(), "exit code in %dx%d" % (width, height))
                    expect_equal("%s: %s\n" % (name, message), pane.read_file("err"), "standard error")
                    expect_prompt_after(pane, ["$ ./r ./%s 2>err" % name])
        with Pane(80, 24, self.programs) as pane:
            start_mulwalk(pane)
            pane.send_key("C-c")
            expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C in 80x24")


# ---- a bare terminal device, driven byte by byte ----------------------------

class BareTerminal(TerminalTest):
    """A terminal that goes away (one that does not report its cursor:
    tests/tty/test_cursor_placement.py)."""

    def test_terminal_gone(self):
        # The terminal hangs up while the program waits for a key: it ends, by
        # the hang-up, without spinning on the dead device.
        pty = BarePty(self.programs["mulwalk"])
        try:
            pty.read_until(b"\x1b[6n", "the cursor position query")
            os.write(pty.master, b"\x1b[3;1R")
            pty.read_until(b"where d = ", "the question for d")
            os.close(pty.master)
            expect_equal(-signal.SIGHUP, pty.process.wait(TIMEOUT), "the end after the hang-up")
        finally:
            pty.close()

    def test_terminal_gone_with_signals_blocked(self):
        # Started with hang-ups, resizes and SIGTERM blocked in its signal
        # mask (not ignored, as nohup leaves them): it takes them all the
        # same. A resize is redrawn (its query shows it was seen), and the
        # hang-up ends it by the signal itself.
        blocked = {signal.SIGHUP, signal.SIGWINCH, signal.SIGTERM}
        pty = BarePty(self.programs["mulwalk"], blocked=blocked)
        try:
            pty.read_until(b"\x1b[6n", "the cursor position query")
            os.write(pty.master, b"\x1b[3;1R")
            pty.read_until(b"where d = ", "the question for d")
            fcntl.ioctl(pty.master, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
            pty.read_until(b"\x1b[999C\x1b[999B\x1b[6n", "the queries after the resize")
            os.close(pty.master)
            expect_equal(-signal.SIGHUP, pty.process.wait(TIMEOUT), "the end after the hang-up")
        finally:
            pty.close()

    def test_terminal_gone_under_nohup(self):
        # Hang-ups ignored, as nohup leaves them: nothing dies of the signal,
        # but the dialogue cannot go on without its terminal. It ends as when
        # there is none, exit status 1, and says why (in nohup.out).
        for name, path in self.programs.items():
            folder = tempfile.mkdtemp(prefix="nohup-")
            script = os.path.join(folder, "run")
            with open(script, "w") as f:
                f.write("#!/bin/sh\ncd '%s' && exec nohup '%s'\n" % (folder, os.path.abspath(path)))
            os.chmod(script, 0o755)
            pty = BarePty(script)
            try:
                pty.read_until(b"\x1b[6n", "the cursor position query")
                os.write(pty.master, b"\x1b[3;1R")
                pty.read_until(b"where d = " if name == "mulwalk" else b"Enter a = ", "the question")
                os.close(pty.master)
                expect_equal(1, pty.process.wait(TIMEOUT), "%s exit status after the hang-up" % name)
                with open(os.path.join(folder, "nohup.out")) as f:
                    expect_equal("%s: the terminal has hung up\n" % name, f.read(), "nohup.out")
            finally:
                pty.close()
                shutil.rmtree(folder, ignore_errors=True)


# ---- keys -------------------------------------------------------------------

class Keys(TerminalTest):
    """The keys as terminals send them, in line input and at pauses."""

    def test_editing_keys(self):
        with Pane(80, 25, self.programs) as pane:
            start_mulwalk(pane)
            # Backspace as DEL (tmux's BSpace) and as BS (Ctrl-H); Ctrl-S reaches
            # the program (no flow control) and rubs out too; Ctrl-\ is a plain
            # key, which the line ignores, not a signal (Ctrl-Z stops the
            # program: tests/tty/test_suspend.py).
            pane.send_text("7")
            pane.send_key("BSpace")
            pane.send_text("3")
            pane.send_key("C-h")
            pane.send_text("9")
            pane.send_key("C-s")
            pane.send_key("C-\\")
            pane.send_text("1")
            pane.send_key("Enter")
            pane.wait_for(waiting_at("  a = "), "the question for a")
            # Esc alone erases the line; keys without a character are no text, and
            # their sequences (with modifiers too) leave nothing behind.
            pane.send_text("999")
            pane.send_key("Escape")
            pane.wait_for(waiting_at("  a = "), "Esc to erase the answer")
            pane.send_text("1")
            for key in ("Up", "Left", "Home", "End", "IC", "DC", "PPage", "NPage", "F1", "F5", "F12",
                        "C-Up", "S-F5", "M-Left"):
                pane.send_key(key)
            pane.send_text("é")
            pane.wait_for(waiting_at("  a = 1é"), "é echoed as one character")
            pane.send_key("BSpace")
            pane.send_text("2")
            pane.send_key("Enter")
            # Enter as LF, and CR LF as one Enter (a second one would be an empty
            # answer line and move the answer down a row).
            pane.wait_for(waiting_at("  b = "), "the question for b")
            pane.send_text("3")
            pane.send_key("C-j")
            pane.wait_for(waiting_at("    m = "), "the question for m")
            pane.send_text("5")
            pane.send_bytes(b"\r\n")
            pane.wait_for(PAUSE)
            expect_rows(["Will find a*b (mod m) where", "  a = 12", "  b = 3", "    m = 5",
                         "We first reduce a and b (mod m),"], pane.screen_rows()[:5])
            # An arrow ends one pause, wholly: the next pause waits.
            pane.send_key("Up")
            pane.wait_for("2*3 ≡ 1 (mod 5)")
            pane.wait_for(waiting_at(PAUSE + " "), "the last pause")
            pane.expect_still_running()
            pane.send_key("Escape")
            expect_equal(0, pane.wait_exit(), "exit code")
            pane.expect_restored()

    def test_alt_keys(self):
        # Alt with a key comes as Esc and the key: one key without a character.
        with Pane(80, 25, self.programs) as pane:
            start_mulwalk(pane)
            # Line input ignores it, Alt-Enter too; the Esc key alone, with a key
            # typed well after it, erases the line and then that key is text.
            pane.send_text("8")
            for key in ("M-x", "M-5", "M-Enter", "M-BSpace"):
                pane.send_key(key)
            pane.wait_for(waiting_at("where d = 8"), "Alt keys leaving the answer as it was")
            pane.send_key("Escape")
            pane.wait_for(waiting_at("where d = "), "Esc alone to erase the answer")
            time.sleep(0.2)
            pane.send_text("2")
            pane.send_key("Enter")
            for prompt, value in zip(MULWALK_QUESTIONS[1:], ("1234", "-5678", "97")):
                pane.wait_for(waiting_at(prompt), "the question %r" % prompt)
                pane.send_text(value)
                pane.send_key("M-a")
                pane.send_key("Enter")
            pane.wait_for(PAUSE)
            expect_rows(["Will find a*b (mod m) where", "  a = 1234", "  b = -5678", "    m = 97"],
                        pane.screen_rows()[:4])
            # At a pause it ends that pause alone: the last pause waits.
            pane.send_key("M-x")
            pane.wait_for("1234*-5678 ≡ 46 (mod 97)")
            pane.wait_for(waiting_at(PAUSE + " "), "the last pause")
            pane.expect_still_running()
            pane.send_key("M-x")
            expect_equal(0, pane.wait_exit(), "exit code")
            pane.expect_restored()

