"""A terminal that cannot place the cursor is refused at once, with one line
that names print mode and exit status 1, and left as found: TERM=dumb (an
Emacs shell buffer, some IDE consoles), where not one escape sequence goes
out, and a terminal that does not answer the cursor query in 11 s (the
round trip of the slowest link allowed for, tests/tty/test_slow_link.py, and
a margin), where the query is all that went out."""

import concurrent.futures
import subprocess
import termios
import time

from harness import TIMEOUT, BarePty, Failure, Pane, TerminalTest, expect_equal, expect_rows

REFUSAL = {
    "rootmod": "rootmod: this terminal cannot place the cursor; use print mode: rootmod A P",
    "mulwalk": "mulwalk: this terminal cannot place the cursor; use print mode: mulwalk D A B M",
}


def run_unanswered(path):
    """The program on a terminal of its own that never answers; gives what it
    wrote there, its exit status, the seconds it took, and whether the
    terminal was left as found."""
    started = time.monotonic()
    pty = BarePty(path, 80, 25)
    try:
        try:
            status = pty.process.wait(TIMEOUT + 11)
        except subprocess.TimeoutExpired:
            status = None
        took = time.monotonic() - started
        return pty.read_rest(), status, took, termios.tcgetattr(pty.slave) == pty.settings
    finally:
        pty.close()


class CursorPlacement(TerminalTest):
    """TERM=dumb, and a terminal that does not answer the cursor query."""

    def test_dumb_terminal(self):
        with Pane(120, 25, self.programs) as pane:  # wide enough for the line
            for name in self.programs:
                pane.record_output()
                command = "env TERM=dumb ./%s" % name
                pane.start(command)
                expect_equal(1, pane.wait_exit(), "%s exit status under TERM=dumb" % name)
                written = pane.recorded_output()
                if b"\x1b" in written:
                    raise Failure("%s wrote escape sequences to a dumb terminal: %r" % (name, written))
                pane.expect_restored()
                expect_rows(["$ ./r " + command, REFUSAL[name], "$"], pane.all_rows()[-3:], "the rows")
                pane.start("env TERM=dumb ./%s 2>err" % name)
                expect_equal(1, pane.wait_exit(), "%s exit status under TERM=dumb" % name)
                expect_equal(REFUSAL[name] + "\n", pane.read_file("err"), "standard error")

    def test_terminal_that_does_not_answer(self):
        # Both programs at once: each waits its 11 s.
        with concurrent.futures.ThreadPoolExecutor() as pool:
            runs = {name: pool.submit(run_unanswered, path) for name, path in self.programs.items()}
        for name, run in runs.items():
            output, status, took, as_found = run.result()
            if status is None:
                raise Failure("%s goes on without an answer to its cursor query: %r" % (name, output))
            expect_equal(1, status, "%s exit status without an answer" % name)
            # The line on standard error comes after the settings are restored: CR LF.
            expect_equal(b"\x1b[6n" + REFUSAL[name].encode() + b"\r\n", output, "what %s wrote" % name)
            if not as_found:
                raise Failure("%s left the terminal changed" % name)
            print("%s refused a terminal without answers after %.2f s" % (name, took))
            if not 11.0 <= took <= 14.0:  # the wait, and a generous margin
                raise Failure("%s took %.1f s to refuse" % (name, took))
