"""Ctrl-Z suspends the program as in every full-screen terminal program: at a
question with an answer half typed, at a pause, in the middle of a long
computation. The whole job stops, the terminal is as the program found it,
the shell's prompt appears, and `fg` draws the screen again below the
shell's rows, the half-typed answer kept; Ctrl-Z is no key, so it does not
end a pause. The pane's shell is dash, which restores nothing itself."""

import time

from harness import (LONG_SEARCH, PAUSE, Failure, Pane, TerminalTest, expect_equal, expect_rows, parent_pid,
                     process_state, wait_process_state, waiting_at)

LAST_ROW = "12*5 ≡ 8 (mod 13)"


def suspend_with_ctrl_z(pane):
    """Ctrl-Z: the whole job stopped, the terminal as found, the shell's
    prompt under its notice of the stop; gives the rows then."""
    pid = pane.pid()
    pane.send_key("C-z")
    wait_process_state(pid, "T", "stop on Ctrl-Z")
    wait_process_state(parent_pid(pid), "T", "stop its whole job (the script that runs it)")
    pane.wait_for(lambda p: p.at_prompt(), "the shell's prompt after Ctrl-Z")
    expect_equal(pane.stty_before(), pane.settings(), "terminal settings while stopped")
    if not pane.cursor_visible():
        raise Failure("the cursor is hidden while the program is stopped\n" + pane.dump())
    rows = pane.all_rows()
    if not rows[-2].startswith("[1] + Stopped"):
        raise Failure("the shell does not say the job stopped\n" + pane.dump())
    return rows


def continue_with_fg(pane, stopped, screen):
    """`fg`: the screen drawn again from its first row after the shell's rows."""
    pane.type_line("fg")
    expected = stopped[:-1] + ["$ fg"]
    pane.wait_for(lambda p: p.all_rows()[-len(screen):] == screen and
                  p.all_rows()[:len(expected)] == expected, "the screen drawn again after fg")
    between = pane.all_rows()[len(expected):-len(screen)]
    if len(between) > 1:  # the job's command, which the shell names
        raise Failure("expected the shell's rows, then the screen:\n" + pane.dump())


def since_last_clear(rows):
    return rows[len(rows) - 1 - rows[::-1].index("Will find a*b (mod m) where"):]




class CtrlZ(TerminalTest):
    """Ctrl-Z at a question, at a pause, in a long computation."""

    def test_ctrl_z_while_an_answer_is_typed(self):
        with Pane(80, 25, self.programs) as pane:
            pane.start("./mulwalk")
            pane.answer("where d = ", "1")
            pane.answer("  a = ", "12")
            pane.wait_for(waiting_at("  b = "), "the question for b")
            pane.send_text("5")
            pane.wait_for(waiting_at("  b = 5"), "5 echoed")
            before = pane.all_rows()
            cursor_column = pane.cursor()[0]
            stopped = suspend_with_ctrl_z(pane)
            expect_rows(before, stopped[:len(before)], "the rows above the shell's after Ctrl-Z")
            continue_with_fg(pane, stopped, since_last_clear(before))
            column, row = pane.cursor()
            expect_equal((cursor_column, "  b = 5"), (column, pane.screen_rows()[row - 1]), "the cursor after fg")
            pane.send_text("7")  # the answer goes on where it stood: b = 57
            pane.send_key("Enter")
            pane.answer("    m = ", "13")
            expect_equal(0, pane.finish(), "exit code")
            pane.expect_restored()
            rows = pane.all_rows()
            if "  b = 57" not in rows or rows[-2:] != ["12*57 ≡ 8 (mod 13)", "$"]:
                raise Failure("the answer was not kept across the stop\n" + pane.dump())

    def test_ctrl_z_at_a_pause(self):
        # Ctrl-Z is no key: after fg the pause still waits, and a key ends it.
        with Pane(80, 25, self.programs) as pane:
            pane.start("./mulwalk")
            for prompt, value in (("where d = ", "1"), ("  a = ", "12"), ("  b = ", "5"), ("    m = ", "13")):
                pane.answer(prompt, value)
            pane.wait_for(waiting_at(PAUSE + " "), "the first pause")
            screen = pane.screen_rows()  # the whole 80x25 screen, the pause on its last row
            stopped = suspend_with_ctrl_z(pane)
            continue_with_fg(pane, stopped, screen)
            pane.wait_for(waiting_at(PAUSE + " "), "the pause again after fg")
            pane.expect_still_running(0.3)
            if any("We now continue" in row for row in pane.all_rows()):
                raise Failure("Ctrl-Z ended the pause\n" + pane.dump())
            pane.send_key("Enter")
            pane.wait_for("We now continue with a' and b' in place of a and b.")
            expect_equal(0, pane.finish(), "exit code")
            pane.expect_restored()
            expect_equal([LAST_ROW, "$"], pane.all_rows()[-2:], "the last rows")

    def test_ctrl_z_during_a_long_computation(self):
        # rootmod searching for a non-residue for seconds: Ctrl-Z stops it there,
        # fg draws its screen again and the search goes on until Ctrl-C.
        with Pane(80, 25, self.long_search_programs) as pane:
            pane.start("./rootmod")
            pane.answer("Enter a = ", "4")
            pane.answer("Enter p = ", LONG_SEARCH)
            pane.wait_for(lambda p: any(row.startswith("Then ") for row in p.screen_rows()), "the search to start")
            rows = pane.all_rows()
            screen = rows[rows.index("$ ./r ./rootmod") + 1:]
            stopped = suspend_with_ctrl_z(pane)
            continue_with_fg(pane, stopped, [""] + screen)
            pid = pane.pid()
            time.sleep(0.2)
            if process_state(pid) not in ("R", "S"):
                raise Failure("the search does not go on after fg (state %r)" % process_state(pid))
            pane.send_key("C-c")
            expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")
            pane.expect_restored()
            expect_equal(["^C", "$"], pane.all_rows()[-2:], "the last rows")

    def test_ctrl_z_is_a_key_when_stops_were_ignored(self):
        # Started with SIGTSTP ignored, in a job of the shell's (its process
        # group is not orphaned: a stop could be continued), the program keeps
        # the stops ignored: Ctrl-Z stops nothing and is a key, ignored in a
        # line and ending a pause, as in the browser.
        with Pane(80, 25, self.programs) as pane:
            pane.start("sh -c 'trap \"\" TSTP; exec ./mulwalk'")
            pid = pane.pid()
            pane.wait_for(waiting_at("where d = "), "the question for d")
            pane.send_text("1")
            pane.send_key("C-z")
            pane.send_text("2")
            pane.wait_for(waiting_at("where d = 12"), "Ctrl-Z ignored in the line")
            expect_equal("S", process_state(pid), "the program's state after Ctrl-Z")
            pane.send_key("BSpace")
            pane.send_key("Enter")
            for prompt, value in (("  a = ", "12"), ("  b = ", "5"), ("    m = ", "13")):
                pane.answer(prompt, value)
            pane.wait_for(waiting_at(PAUSE + " "), "the first pause")
            before = pane.all_rows()
            pane.send_key("C-z")
            pane.wait_for(lambda p: p.all_rows() != before, "Ctrl-Z to end the pause")
            expect_equal("S", process_state(pid), "the program's state after Ctrl-Z at the pause")
            expect_equal(0, pane.finish(), "exit code")
            pane.expect_restored()
