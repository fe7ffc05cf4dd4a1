"""A program in the background leaves the terminal alone. Started with `&`,
it waits, stopped, without touching the terminal, and takes it once `fg`
brings it to the foreground: raw mode then, no terminal answer echoed, no
stall. Stopped and continued by signals alone (the shell has the terminal
meanwhile), it is in the background once continued: it puts the terminal
back as found, asks the terminal nothing and reads nothing, so the shell
works on; `fg` then draws its screen again. The pane's shell is dash, which
restores nothing itself."""

import os
import signal

from harness import Failure, Pane, TerminalTest, expect_equal, expect_rows, wait_process_state, waiting_at


def expect_raw(pane, what):
    flags = pane.settings("-a").split()
    for flag in ("-icanon", "-echo", "-isig", "-icrnl", "-opost"):
        if flag not in flags:
            raise Failure("the terminal is not in raw mode %s: %s" % (what, " ".join(flags)))




def expect_shell_works(pane):
    """The shell reads a command line and runs it: the terminal is its own again."""
    pane.wait_for(lambda p: p.at_prompt(), "the shell's prompt")
    pane.type_line("echo shell works")
    # (The shell may report the job's state before its next prompt.)
    pane.wait_for(lambda p: p.at_prompt() and "shell works" in p.all_rows()[-3:-1],
                  "the shell to run a command")


class Background(TerminalTest):
    """Started in the background; stopped and continued without fg."""

    def test_started_in_the_background(self):
        with Pane(80, 25, self.programs) as pane:
            pane.record_output()
            pane.start("./rootmod &")
            pid = pane.pid()
            wait_process_state(pid, "T", "wait, stopped, in the background")
            expect_shell_works(pane)
            expect_equal(pane.stty_before(), pane.settings(), "terminal settings while in the background")
            if b"\x1b" in pane.recorded_output():
                raise Failure("the program wrote to the terminal from the background")
            pane.type_line("fg")
            pane.wait_for(waiting_at("Enter a = "), "the question for a after fg")
            expect_raw(pane, "after fg")
            if any("R" in row and "[" in row for row in pane.all_rows()):
                raise Failure("a terminal answer was echoed\n" + pane.dump())
            pane.answer("Enter a = ", "2")
            pane.answer("Enter p = ", "17")
            expect_equal(0, pane.wait_exit(), "exit code")
            rows = pane.all_rows()
            expect_rows(["$ fg", "./r ./rootmod", "Enter a = 2", "Enter p = 17"], rows[rows.index("$ fg"):][:4],
                        "the rows after fg")
            expect_equal(["6² ≡ 2 (mod 17)", "$"], rows[-2:], "the last rows")
            # The settings recorded before the run are the shell's, from the background.
            pane.expect_restored()

    def test_stopped_and_continued_without_fg(self):
        with Pane(80, 25, self.programs) as pane:
            pane.start("./mulwalk")
            pane.answer("where d = ", "1")
            pane.answer("  a = ", "12")
            pane.wait_for(waiting_at("  b = "), "the question for b")
            pane.send_text("5")
            pane.wait_for(waiting_at("  b = 5"), "5 echoed")
            before = pane.all_rows()
            pid = pane.pid()
            job = os.getpgid(pid)
            # SIGSTOP cannot be caught: the terminal stays raw until the continue,
            # and the shell's notice of the stop and its prompt come out raw.
            os.killpg(job, signal.SIGSTOP)
            wait_process_state(pid, "T", "stop")
            pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1].endswith("$"),
                          "the shell's prompt while the job is stopped")
            pane.record_output()
            os.killpg(job, signal.SIGCONT)  # in the background now
            pane.wait_for(lambda p: p.settings() == p.stty_before(), "the terminal put back as found")
            wait_process_state(pid, "T", "wait, stopped, in the background")
            pane.send_key("Enter")  # a prompt of its own row
            expect_shell_works(pane)
            written = pane.recorded_output()
            if b"\x1b[6n" in written or b"\x1b" in written:
                raise Failure("the program wrote to the terminal from the background: %r" % written)
            stopped = pane.all_rows()
            pane.type_line("fg")
            screen = before[len(before) - 1 - before[::-1].index("Will find a*b (mod m) where"):]
            pane.wait_for(lambda p: p.all_rows()[-len(screen):] == screen, "the screen drawn again after fg")
            expect_rows(stopped[:-1] + ["$ fg"], pane.all_rows()[:len(stopped)], "the rows up to fg")
            expect_raw(pane, "after fg")
            pane.send_key("Enter")
            pane.answer("    m = ", "13")
            expect_equal(0, pane.finish(), "exit code")
            pane.expect_restored()
            expect_equal(["12*5 ≡ 8 (mod 13)", "$"], pane.all_rows()[-2:], "the last rows")
