"""Stopping and continuing mulwalk from outside, as job control does: while
stopped the terminal is as the program found it, and the shell writes below
its rows; once continued the program takes the terminal again and draws its
whole screen anew below whatever the shell wrote, and the run goes on."""

import os
import signal

from harness import (LONG_SEARCH, MULWALK_QUESTIONS, PAUSE, Failure, Pane, TerminalTest, expect_equal,
                     expect_rows, parent_pid, process_state, strip_trailing_empty, wait_process_state)

LAST_ROW = "12*5 ≡ 8 (mod 13)"


def expect_as_found(pane):
    """While stopped: the settings the program found, the cursor shown."""
    expect_equal(pane.stty_before(), pane.settings(), "terminal settings while stopped")
    if not pane.cursor_visible():
        raise Failure("the cursor is hidden while the program is stopped\n" + pane.dump())


def stop_and_continue(pane, pid):
    """SIGTSTP, the terminal as found while stopped, then SIGCONT."""
    os.kill(pid, signal.SIGTSTP)
    wait_process_state(pid, "T", "stop")
    expect_as_found(pane)
    os.kill(pid, signal.SIGCONT)


def since_last_clear(rows):
    """The program's rows since it last cleared its screen."""
    return rows[len(rows) - 1 - rows[::-1].index("Will find a*b (mod m) where"):]


class JobControl(TerminalTest):
    """Stopped and continued in line input, at a pause and in a long computation."""

    def test_stop_in_line_input_and_fg(self):
        # The stop reaches the program, then its job, as when a shell stops it;
        # "fg" continues both. The half-typed answer is kept.
        with Pane(80, 25, self.programs) as pane:
            pane.start("./mulwalk")
            pane.answer("where d = ", "1")
            pane.answer("  a = ", "12")
            pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1] == "  b =", "the question for b")
            pane.send_text("5")
            pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1] == "  b = 5", "5 echoed")
            before = pane.all_rows()
            cursor = pane.cursor()
            pid = pane.pid()
            os.kill(pid, signal.SIGTSTP)
            wait_process_state(pid, "T", "stop")
            os.kill(parent_pid(pid), signal.SIGSTOP)  # the job's other process, ./r
            pane.wait_for(lambda p: p.at_prompt(), "the shell's prompt while the job is stopped")
            expect_as_found(pane)
            stopped = pane.all_rows()
            expect_rows(before, stopped[:len(before)], "the rows above the shell's after the stop")
            pane.type_line("fg")
            # The screen, drawn again from its first row down to the cursor's,
            # after the shell's rows; the cursor where it stood in the screen.
            screen = since_last_clear(before)
            expected = stopped[:-1] + ["$ fg"]
            pane.wait_for(lambda p: p.all_rows()[-len(screen):] == screen and
                          p.all_rows()[:len(expected)] == expected, "the screen drawn again")
            shell_rows = pane.all_rows()[len(stopped) - 1:-len(screen)]
            if shell_rows[0] != "$ fg" or len(shell_rows) > 2:
                raise Failure("expected the shell's rows, then the screen:\n" + pane.dump())
            column, row = pane.cursor()
            expect_equal((cursor[0], "  b = 5", screen[-1]),
                         (column, pane.screen_rows()[row - 1], pane.screen_rows()[row]), "the cursor after fg")
            pane.send_key("Enter")
            pane.answer("    m = ", "13")
            expect_equal(0, pane.finish(), "exit code")
            pane.expect_restored()
            rows = pane.all_rows()
            expect_rows(expected, rows[:len(expected)], "the rows up to the continue")
            rest = rows[len(expected) + len(shell_rows) - 1:]
            expect_rows(["Will find a*b (mod m) where", "  a = 12", "  b = 5", "    m = 13"], rest[:4],
                        "the rows after the shell's")
            expect_equal([LAST_ROW, "$"], rows[-2:], "the last rows")

    def test_stop_at_a_pause_and_continue(self):
        # Stopped and continued by signals alone at a full screen's pause: the
        # screen comes back whole below the one left behind, and the key ends
        # that pause.
        with Pane(80, 25, self.programs) as pane:
            pane.start("./mulwalk")
            for prompt, value in zip(MULWALK_QUESTIONS, ("1", "12", "5", "13")):
                pane.answer(prompt, value)
            pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1] == PAUSE, "the first pause")
            before = pane.all_rows()
            screen = pane.screen_rows()
            pid = pane.pid()
            stop_and_continue(pane, pid)
            pane.wait_rows(before + screen, "the screen drawn again below the one left", rows=lambda p: p.all_rows())
            expect_equal((len(PAUSE) + 2, 25), pane.cursor(), "the cursor after the continue")
            pane.send_key("Enter")
            pane.wait_for("We now continue with a' and b' in place of a and b.")
            expect_equal(0, pane.finish(), "exit code")
            pane.expect_restored()
            rows = pane.all_rows()
            # The text after the pause fills the blank rows above it.
            head = before + strip_trailing_empty(screen[:-1])
            expect_rows(head, rows[:len(head)], "the rows up to the continue")
            expect_equal([LAST_ROW, "$"], rows[-2:], "the last rows")

    def test_stop_during_a_long_computation(self):
        # rootmod searching for a non-residue modulo a composite with large
        # factors (seconds of work): the stop reaches it there, the continue
        # draws its screen again (from its first row, blank under the shell's
        # command), and the search goes on until Ctrl-C.
        with Pane(80, 25, self.long_search_programs) as pane:
            pane.start("./rootmod")
            pane.answer("Enter a = ", "4")
            pane.answer("Enter p = ", LONG_SEARCH)
            pane.wait_for(lambda p: any(row.startswith("Then ") for row in p.screen_rows()), "the search to start")
            rows = pane.all_rows()
            pid = pane.pid()
            stop_and_continue(pane, pid)
            again = rows + [""] + rows[rows.index("$ ./r ./rootmod") + 1:]
            pane.wait_rows(again, "the screen drawn again under the rows left", rows=lambda p: p.all_rows())
            if process_state(pid) not in ("R", "S"):
                raise Failure("the program is not running after the continue (state %r)" % process_state(pid))
            pane.send_key("C-c")
            expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")
            pane.expect_restored()
            expect_rows(again + ["^C", "$"], pane.all_rows(), "the rows at the end")

