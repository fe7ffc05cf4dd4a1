"""Ctrl-C in the middle of rootmod's longest computation: the search for a
non-residue modulo a composite whose three prime factors are all above half a
million and which gives 1 for every base prime to it, so that the search goes
on for seconds (in rootmod_plain_search, the search as first written), up to
the smallest factor. The program must end at once, with "^C" and exit code
255, wherever the search stands; the time from the key to the end of the
process is measured over several tries and printed. The window made too
small during the search shows the notice meanwhile. rootmod's own search,
from the kept powers of the factors, is through in a few hundredths of a
second, too soon for a terminal to meet it: euler_power_test holds a
Ctrl-Break in it."""

import random
import statistics
import time

from harness import LONG_SEARCH, Failure, Pane, TerminalTest, expect_equal, expect_rows, process_gone

SMALLEST_FACTOR = 548827
# The search runs from 10001 to the smallest factor; the key comes at a
# random moment in its first seconds.
TRIES = 6
# Far above the figure wanted (0.1 s) so that a loaded machine does not fail
# it, far below the seconds the search would take without being interrupted.
BOUND = 1.0


def start_the_search(pane):
    """Starts rootmod on the long search and waits until it is under way."""
    pane.start("./rootmod")
    pane.wait_for("Enter a = ")
    pane.type_line("4")
    pane.wait_for("Enter p = ")
    pane.type_line(LONG_SEARCH)
    # The line before the search ends with its line end; the search follows.
    pane.wait_for(lambda p: any(row.startswith("Then ") for row in p.screen_rows()), "the search to start")


def interrupt_the_search(pane, delay):
    """Starts the long search, presses Ctrl-C `delay` seconds into it, and
    gives the seconds from the key to the end of the process."""
    start_the_search(pane)
    pid = pane.pid()
    time.sleep(delay)
    if process_gone(pid):
        raise Failure("the search ended by itself before the key\n" + pane.dump())
    pressed = time.monotonic()
    pane.send_key("C-c")
    deadline = pressed + 30
    while not process_gone(pid):
        if time.monotonic() > deadline:
            raise Failure("the program goes on after Ctrl-C\n" + pane.dump())
        time.sleep(0.001)
    latency = time.monotonic() - pressed
    expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C in the search")
    pane.expect_restored()
    rows = pane.all_rows()
    # "^C" on its own row under the last row written, then the prompt: the
    # search had not reached the factor, which would have stopped it.
    expect_rows(["^C", "$"], rows[-2:], "the last rows")
    if any(str(SMALLEST_FACTOR) in row for row in rows):
        raise Failure("the search reached the factor before the key\n" + pane.dump())
    return latency


def notice_under_the_command(pane):
    rows = [row for row in pane.screen_rows() if row]
    return len(rows) == 2 and rows[0] == "$ ./r ./rootmod" and rows[1].startswith("rootmod: the window is 80x20")


class InterruptingTheSearch(TerminalTest):
    """Ctrl-C and a window too small while rootmod searches for seconds."""

    def test_ctrl_c_in_the_search_for_a_non_residue(self):
        chance = random.Random(7)
        latencies = []
        with Pane(80, 25, self.long_search_programs) as pane:
            for _ in range(TRIES):
                latencies.append(interrupt_the_search(pane, chance.uniform(0.2, 2.0)))
        print("Ctrl-C latency in the search, %d tries: median %.1f ms, max %.1f ms (%s)" % (
            len(latencies), 1000 * statistics.median(latencies), 1000 * max(latencies),
            ", ".join("%.1f" % (1000 * x) for x in latencies)))
        if max(latencies) > BOUND:
            raise Failure("Ctrl-C took %.2f s to end the program" % max(latencies))

    def test_window_too_small_during_the_search(self):
        # The search goes on under the notice; the rows come back as they were,
        # the shell's command row above them kept; Ctrl-C under the notice ends
        # the program with every row there and "^C" under them.
        with Pane(80, 25, self.long_search_programs) as pane:
            start_the_search(pane)
            rows = pane.all_rows()
            pane.resize(80, 20)
            pane.wait_for(notice_under_the_command, "the notice under the shell's command row")
            pane.resize(80, 25)
            pane.wait_rows(rows, "the rows drawn again", rows=lambda p: p.all_rows())
            pane.resize(80, 20)
            pane.wait_for(notice_under_the_command, "the notice again")
            pane.send_key("C-c")
            expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C under the notice")
            pane.expect_restored()
            expect_rows(rows + ["^C", "$"], pane.all_rows(), "the rows at the end")

