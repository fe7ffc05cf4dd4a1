"""Print mode against the terminal: the same answers typed in a real terminal
and given as arguments end the same way, with the same exit code, and the
rows the terminal holds (scrollback and screen) are the pages print mode
writes, page by page, for every kind of ending: the normal end, a stop, a
run-time error and Ctrl-C."""

import os
import subprocess

from harness import (PAUSE, QUESTIONS, Failure, Pane, TerminalTest, expect_equal, expect_rows, strip_trailing_empty,
                     waiting_at)

CTRL_C = "\x03"


def print_mode(path, answers):
    """Runs print mode without a terminal; gives the exit code and the pages."""
    result = subprocess.run([path] + answers, stdin=subprocess.DEVNULL, capture_output=True,
                            start_new_session=True, timeout=60, env=dict(os.environ, LC_ALL="C.UTF-8"))
    out = result.stdout.decode("utf-8")
    if result.stderr:
        raise Failure("print mode wrote to stderr: %r" % result.stderr)
    if out and not out.endswith("\n"):
        raise Failure("print mode's last line is unfinished: %r" % out)
    pages = [[]]
    for line in out.split("\n")[:-1]:
        if line == "\f":
            pages.append([])
        else:
            pages[-1].append(line)
    return result.returncode, pages


def ended(pane):
    return os.path.exists(pane.file("rc"))


def at_pause(pane):
    column, row = pane.cursor()
    return (column, row) == (len(PAUSE) + 2, 25) and pane.screen_rows()[24] == PAUSE


def in_terminal(programs, name, answers):
    """Types the answers in a real 80x25 terminal, pressing Enter at every
    pause; gives the exit code, every row the terminal holds after the
    shell's own, and the rows on its screen at the end."""
    with Pane(80, 25, programs) as pane:
        pane.start("./" + name)
        for prompt, answer in zip(QUESTIONS[name], answers):
            pane.wait_for(lambda p: waiting_at(prompt)(p) or ended(p), "the question %r" % prompt)
            if ended(pane):
                break
            if answer == CTRL_C:
                pane.send_key("C-c")
            else:
                pane.type_line(answer)
        while not ended(pane):
            pane.wait_for(lambda p: at_pause(p) or ended(p), "a pause or the end")
            if ended(pane):
                break
            # The next pause follows new text, so the rows change in between.
            before = (pane.all_rows(), pane.cursor())
            pane.send_key("Enter")
            pane.wait_for(lambda p: (p.all_rows(), p.cursor()) != before or ended(p), "the pause to end")
        code = pane.wait_exit()
        pane.expect_restored()
        rows = pane.all_rows()
        screen = pane.screen_rows()
    shell = "$ ./r ./" + name
    if rows[0] != shell or rows[-1] != "$":
        raise Failure("the program's rows stand between the shell's:\n" + "\n".join(rows))
    return code, rows[1:-1], screen


def compare(programs, name, answers, expected_code, last_line=None):
    what = "%s %s" % (name, " ".join(repr(a) for a in answers))
    code, pages = print_mode(programs[name], answers)
    tty_code, tty_rows, tty_screen = in_terminal(programs, name, answers)
    expect_equal(expected_code, code, "exit code of print mode, " + what)
    expect_equal(expected_code, tty_code, "exit code in the terminal, " + what)
    # Every page in order is what scrolled away and what the screen holds.
    expect_rows(tty_rows, [row for page in pages for row in page], "print mode against the terminal, " + what)
    # The terminal's screen at the end shows the last page (below the shell's
    # rows when nothing cleared it), then the shell's prompt.
    # (Blank rows may follow the prompt: the one the last pause used.)
    tail = ([] if len(pages) > 1 else ["$ ./r ./" + name]) + pages[-1] + ["$"]
    shown = strip_trailing_empty(tty_screen)
    expect_rows(tail[-len(shown):] if len(tail) > 25 else tail, shown, "the last page on the screen, " + what)
    if last_line is not None and pages[-1][-1:] != [last_line]:
        raise Failure("%s: last line %r, expected %r" % (what, pages[-1][-1:], last_line))
    return pages


class PrintModeAgainstTheTerminal(TerminalTest):
    """Every kind of ending, in print mode and in the terminal alike."""

    def test_rootmod_every_ending(self):
        compare(self.programs, "rootmod", ["2", "17"], 0, "6² ≡ 2 (mod 17)")
        compare(self.programs, "rootmod", ["12.7", "-1"], 0, "0² ≡ 13 (mod -1)")
        compare(self.programs, "rootmod", ["2", "91"], 0, "not 1 as it should be.")  # composite
        compare(self.programs, "rootmod", ["2", "13"], 0, "(assuming that 13 really is prime).")  # no root
        for answers, code in ((["abc", "17"], 106), (["5", "0"], 200), (["1e30", "17"], 207)):
            pages = compare(self.programs, "rootmod", answers, code)
            if not pages[-1][-1].startswith("Runtime error %03d at " % code):
                raise Failure("the report is the last line: %r" % pages[-1])
        compare(self.programs, "rootmod", ["2", CTRL_C], 255, "Enter p = ^C")

    def test_mulwalk_every_ending(self):
        direct = compare(self.programs, "mulwalk", ["2", "1234", "-5678", "97"], 0, "1234*-5678 ≡ 46 (mod 97)")
        expect_equal(2, len(direct), "pages of the direct path (one clear after the question for d)")
        # The loop: six pauses, and more rows than the screen holds.
        loop = compare(self.programs, "mulwalk", ["2", "1234", "5678", "997"], 0, "1234*5678 ≡ 733 (mod 997)")
        if len(loop[-1]) <= 25:
            raise Failure("the loop's last page should outgrow the screen: %d rows" % len(loop[-1]))
        pages = compare(self.programs, "mulwalk", ["2", "12abc", "1", "1"], 106)
        if not pages[-1][-1].startswith("Runtime error 106 at "):
            raise Failure("the report is the last line: %r" % pages[-1])
        # "^C" at the question for m; the hint stays under it.
        pages = compare(self.programs, "mulwalk", ["9", "1e18", "-1e18", CTRL_C], 255, "1 ≤ m ≤ 333333333333333333")
        expect_equal("    m = ^C", pages[-1][-2], "the row of the break")

