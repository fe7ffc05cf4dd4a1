"""Every signal that ends a program, sent from outside, leaves the terminal as
the program found it, the cursor shown, and ends the program by the signal's
own default action: the script that ran it names the signal, and its exit
status is the signal's. The pane's shell is dash, which restores nothing
after a job, so a terminal left raw would show in the settings recorded
right after the program.

The same while the terminal takes no output (flow control stopped, or a
reader that stopped reading): Ctrl-C, SIGTERM and SIGHUP still end the
program at once. The time from the key or the signal to the end of the
process is measured and printed."""

import fcntl
import os
import signal
import struct
import termios
import time

from harness import (LONG_SEARCH, PAUSE, TIMEOUT, BarePty, Failure, Pane, TerminalTest, expect_equal,
                     expect_rows, process_gone, waiting_at)

# The signals whose default action ends a program, besides SIGINT (Ctrl-C,
# exit status 255) and the crash signals (tests/tty/test_terminal.py).
END_SIGNALS = [signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM,
               signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGTRAP, signal.SIGSYS,
               signal.SIGTERM, signal.SIGHUP]
# Far above the figure wanted (0.2 s) so that a loaded machine does not fail
# it; a program held by its output never ends at all.
BOUND = 1.0


def seconds_to_end(pid, limit=5.0):
    """Waits for the process to end; gives the seconds it took, or None after `limit`."""
    started = time.monotonic()
    while not process_gone(pid):
        if time.monotonic() - started > limit:
            return None
        time.sleep(0.001)
    return time.monotonic() - started


def expect_dash(pane):
    """The pane's shell is dash, which restores no terminal settings after a job."""
    shell = int(pane.tmux("display", "-p", "-t", "main", "#{pane_pid}").strip())
    name = os.path.basename(os.readlink("/proc/%d/exe" % shell))
    expect_equal("dash", name, "the pane's shell")



def at_the_question_for_d(pane):
    """mulwalk waiting with a half-typed answer."""
    pane.start("./mulwalk")
    pane.wait_for(waiting_at("where d = "), "the question for d")
    pane.send_text("5")
    pane.wait_for(waiting_at("where d = 5"), "5 echoed")
    return ["where d = 5", "1 ≤ d ≤ 9"]


def at_a_pause(pane):
    pane.start("./mulwalk")
    for prompt, value in (("where d = ", "1"), ("  a = ", "12"), ("  b = ", "5"), ("    m = ", "13")):
        pane.wait_for(waiting_at(prompt), "%r" % prompt)
        pane.type_line(value)
    pane.wait_for(waiting_at(PAUSE + " "), "the first pause")
    return [PAUSE]


def in_the_search(pane):
    pane.start("./rootmod")
    pane.wait_for(waiting_at("Enter a = "), "the question for a")
    pane.type_line("4")
    pane.wait_for(waiting_at("Enter p = "), "the question for p")
    pane.type_line(LONG_SEARCH)
    pane.wait_for(lambda p: any(row.startswith("Then ") for row in p.screen_rows()), "the search to start")
    time.sleep(0.2)
    return [next(row for row in pane.screen_rows() if row.startswith("Then "))]


# ---- output that cannot drain -----------------------------------------------

class FlowStopped:
    """The pane's terminal with its output stopped, as by Ctrl-S flow control
    (the program turns IXON off, so the key itself cannot do it): every write
    to it waits until the output is started again."""

    def __init__(self, pane):
        self.fd = os.open(pane.device(), os.O_RDWR | os.O_NOCTTY)
        termios.tcflow(self.fd, termios.TCOOFF)

    def start_again(self):
        termios.tcflow(self.fd, termios.TCOON)
        os.close(self.fd)


class EndSignals(TerminalTest):
    """The end signals at a question, at a pause, in a long computation."""

    def test_end_signals_restore_the_terminal(self):
        # Each signal at a question, with an answer half typed: the rows stand,
        # the shell's script names the signal on a fresh row, the prompt follows.
        # A few of them at a pause and in the middle of a long computation too.
        cases = [(at_the_question_for_d, sig) for sig in END_SIGNALS]
        cases += [(at_a_pause, signal.SIGQUIT), (at_a_pause, signal.SIGALRM),
                  (in_the_search, signal.SIGUSR1), (in_the_search, signal.SIGXCPU),
                  (in_the_search, signal.SIGTERM)]
        with Pane(80, 25, self.long_search_programs) as pane:
            expect_dash(pane)
            for where, sig in cases:
                last_rows = where(pane)
                os.kill(pane.pid(), sig)
                what = "%s %s" % (sig.name, where.__name__.replace("_", " "))
                expect_equal(128 + sig, pane.wait_exit(), "exit status after %s" % what)
                pane.expect_restored()
                rows = pane.all_rows()
                expect_rows(last_rows + [signal.strsignal(sig), "$"], rows[-len(last_rows) - 2:],
                            "the last rows after %s" % what)


class OutputThatCannotDrain(TerminalTest):
    """Ends while the terminal takes no output: flow control stopped, a reader that stopped."""

    def test_ctrl_c_term_and_hup_with_output_stopped(self):
        # (what is typed before the end comes: its echo cannot go out; the end;
        # the exit status). Without a key typed the program is waiting for one
        # when the end comes, and only its last words find the output stopped.
        def ctrl_c(pane, pid):
            pane.send_key("C-c")

        def kill(sig):
            def send(pane, pid):
                os.kill(pid, sig)
            send.__name__ = sig.name
            return send

        # What could not go out is given up, the last line end too: once the
        # output starts again, the shell's rows follow the question (after the
        # name of the signal that ended the program).
        cases = [("12", ctrl_c, 255, ["Enter a = $"]), ("", ctrl_c, 255, ["Enter a = $"]),
                 ("12", kill(signal.SIGTERM), 128 + signal.SIGTERM, ["Enter a = Terminated", "$"]),
                 ("12", kill(signal.SIGHUP), 128 + signal.SIGHUP, ["Enter a = Hangup", "$"])]
        times = []
        with Pane(80, 25, self.programs) as pane:
            expect_dash(pane)
            for typed, end, status, last_rows in cases:
                what = "%s after %r typed" % (end.__name__, typed)
                pane.start("./rootmod")
                pane.wait_for(waiting_at("Enter a = "), "the question for a")
                pid = pane.pid()
                stopped = FlowStopped(pane)
                try:
                    if typed:
                        pane.send_text(typed)
                    time.sleep(0.3)  # the echo waits
                    if process_gone(pid):
                        raise Failure("the program ended before %s" % what)
                    end(pane, pid)
                    took = seconds_to_end(pid)
                finally:
                    stopped.start_again()
                if took is None:
                    raise Failure("the program does not end on %s while its output is stopped\n%s" %
                                  (what, pane.dump()))
                times.append((what, took))
                pane.wait_for(lambda p: os.path.exists(p.file("rc")), "the exit status")
                pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1].endswith("$"), "the shell's prompt")
                expect_equal(status, int(pane.read_file("rc")), "exit status after %s" % what)
                expect_rows(last_rows, pane.all_rows()[-len(last_rows):], "the last rows after %s" % what)
                pane.expect_restored()
                pane.send_key("Enter")
                pane.wait_for(lambda p: p.at_prompt(), "a prompt on a row of its own")
        print("time to end with output stopped: " + ", ".join("%s %.0f ms" % (w, 1000 * t) for w, t in times))
        slowest = max(times, key=lambda x: x[1])
        if slowest[1] > BOUND:
            raise Failure("the program took %.2f s to end on %s" % (slowest[1], slowest[0]))

    def test_signals_with_a_reader_that_stopped(self):
        # The answer for d is 126 characters (what follows a blank is ignored);
        # then Ctrl-F (bring back the previous line) and Ctrl-A (erase it), over
        # and over, each pair of keys some hundreds of bytes of output, and the
        # test reads none of it.
        times = []
        for sig in (signal.SIGTERM, signal.SIGHUP):
            pty = BarePty(self.programs["mulwalk"])
            try:
                pty.read_until(b"\x1b[6n", "the cursor position query")
                os.write(pty.master, b"\x1b[1;1R")
                pty.read_until(b"where d = ", "the question for d")
                os.write(pty.master, b"5 " + b"x" * 124 + b"\r")
                pty.read_until(b"  a = ", "the question for a")
                typed, deadline = 0, time.monotonic() + TIMEOUT
                # Until the terminal takes no more keys: the program no longer reads them.
                idle = 0
                while idle < 20:
                    if time.monotonic() > deadline:
                        raise Failure("the program keeps reading keys: its output drains somewhere")
                    took = pty.type(b"\x06\x01" * 100)
                    typed += took
                    idle = idle + 1 if took == 0 else 0
                    time.sleep(0.01)
                if pty.process.poll() is not None:
                    raise Failure("the program ended before %s" % sig.name)
                pty.process.send_signal(sig)
                took = seconds_to_end(pty.process.pid)
                if took is None:
                    raise Failure("the program does not end on %s while nobody reads its output "
                                  "(%d keys typed)" % (sig.name, typed))
                times.append((sig.name, took))
                pty.process.wait(TIMEOUT)
                expect_equal(-sig, pty.process.returncode, "the end after %s" % sig.name)
                expect_equal(pty.settings, termios.tcgetattr(pty.slave), "terminal settings after %s" % sig.name)
            finally:
                pty.close()
        print("time to end with nobody reading: " + ", ".join("%s %.0f ms" % (w, 1000 * t) for w, t in times))
        slowest = max(times, key=lambda x: x[1])
        if slowest[1] > BOUND:
            raise Failure("the program took %.2f s to end on %s" % (slowest[1], slowest[0]))

    def test_ends_in_a_storm_of_sizes_with_nobody_reading(self):
        # Nobody reads what the program writes (its cursor queries go
        # unanswered) while the window changes size every 100 ms, too small
        # and large enough by turns, before the end and after it: Ctrl-C, TERM
        # and HUP end the program at once all the same.
        sizes = [(100, 30), (60, 20), (80, 24), (120, 40)]
        times = []
        for end in ("Ctrl-C", signal.SIGTERM, signal.SIGHUP):
            what = end if isinstance(end, str) else end.name
            pty = BarePty(self.programs["rootmod"])
            try:
                pty.read_until(b"\x1b[6n", "the cursor position query")
                os.write(pty.master, b"\x1b[1;1R")
                pty.read_until(b"Enter a = ", "the question for a")

                def resize(k):
                    columns, rows = sizes[k % len(sizes)]
                    fcntl.ioctl(pty.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

                for k in range(8):
                    resize(k)
                    time.sleep(0.1)
                if pty.process.poll() is not None:
                    raise Failure("the program ended before %s" % what)
                started = time.monotonic()
                if end == "Ctrl-C":
                    pty.type(b"\x03")
                else:
                    pty.process.send_signal(end)
                k, resized = 8, started
                while not process_gone(pty.process.pid):
                    now = time.monotonic()
                    if now - started > 5:
                        raise Failure("the program does not end on %s in a storm of sizes" % what)
                    if now - resized >= 0.1:
                        resize(k)
                        k, resized = k + 1, now
                    time.sleep(0.001)
                times.append((what, time.monotonic() - started))
                status = pty.process.wait(TIMEOUT)
                expect_equal(255 if end == "Ctrl-C" else -end, status, "the end after %s" % what)
                expect_equal(pty.settings, termios.tcgetattr(pty.slave), "terminal settings after %s" % what)
            finally:
                pty.close()
        print("time to end in a storm of sizes: " + ", ".join("%s %.0f ms" % (w, 1000 * t) for w, t in times))
        slowest = max(times, key=lambda x: x[1])
        if slowest[1] > BOUND:
            raise Failure("the program took %.2f s to end on %s" % (slowest[1], slowest[0]))
