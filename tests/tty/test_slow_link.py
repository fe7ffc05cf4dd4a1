"""A terminal at the end of a slow link (a satellite hop, a poor mobile
link): every byte takes `delay` seconds each way, so the answer to the
cursor query comes a round trip later. The dialogue runs at 300 ms and at
1 s each way, a resize and the end included, and at no delay up to 5 s does
an answer meant for the program reach the shell after it has ended: the
program takes each one before it gives the terminal back. On a jittery link
an answer that comes after the program has given up on it is not taken for
a later query's."""

import fcntl
import heapq
import os
import re
import select
import shutil
import struct
import tempfile
import termios
import time
import tty

from harness import BarePty, Failure, TerminalTest, expect_equal

QUERY = b"\x1b[6n"
# The cursor sent past the window's bottom right corner before a query: its
# answer is the window's size.
TO_THE_CORNER = b"\x1b[999C\x1b[999B"


class SlowTerminal:
    """The program on a terminal of its own at the far end of a link that
    delays every byte by `delay` seconds each way. The terminal answers each
    cursor query as it arrives (with its size after a move to its bottom
    right corner); what is typed reaches the program late. What reaches the
    terminal's device once the program has ended is what its shell would
    read."""

    def __init__(self, path, delay, later_answers=0.0, jitter=None):
        # A shell of a kind holds the terminal before and after the program,
        # so that it outlives it, as a login shell does: it records the exit
        # status and reads nothing.
        self.folder = tempfile.mkdtemp(prefix="slow-")
        script = os.path.join(self.folder, "shell")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n'%s'\necho $? >'%s/rc'\nexec sleep 120\n" % (os.path.abspath(path), self.folder))
        os.chmod(script, 0o755)
        self.pty = BarePty(script, 80, 24)
        self.delay = delay
        self.later_answers = later_answers  # seconds more for the answers after the first
        self.jitter = jitter or {}  # seconds more for the answer to query k (from 1), instead
        self.toward_program = []  # (due, order, bytes): a heap
        self.toward_terminal = []
        self.order = 0
        self.shown = b""  # what has reached the terminal
        self.queries = 0
        self.answers = []  # each query's answer, (row, column), in turn
        self.columns, self.rows = 80, 24

    def _send(self, queue, data, when=None):
        self.order += 1
        heapq.heappush(queue, ((when or time.monotonic()) + self.delay, self.order, data))

    def type(self, data):
        self._send(self.toward_program, data)

    def resize(self, columns, rows):
        # The window's new size reaches the program late too; only the size matters here.
        self.columns, self.rows = columns, rows
        fcntl.ioctl(self.pty.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def pump(self, until, limit=40.0):
        """Moves the bytes along until `until(self)` holds; gives up after `limit` seconds."""
        deadline = time.monotonic() + limit
        while not until(self):
            now = time.monotonic()
            if now > deadline:
                raise Failure("timed out; the terminal shows %r" % self.shown[-300:])
            while self.toward_program and self.toward_program[0][0] <= now:
                os.write(self.pty.master, heapq.heappop(self.toward_program)[2])
            while self.toward_terminal and self.toward_terminal[0][0] <= now:
                data = heapq.heappop(self.toward_terminal)[2]
                self.shown += data
                for before in data.split(QUERY)[:-1]:
                    self.queries += 1
                    late = self.jitter.get(self.queries, self.later_answers if self.queries > 1 else 0.0)
                    if before.endswith(TO_THE_CORNER):
                        self.answers.append((self.rows, self.columns))
                    else:
                        self.answers.append((min(self.queries, 24), 1))
                    self._send(self.toward_program, b"\x1b[%d;%dR" % self.answers[-1], now + late)
            if select.select([self.pty.master], [], [], 0.005)[0]:
                try:
                    data = os.read(self.pty.master, 65536)
                except OSError:
                    data = b""
                if data:
                    self._send(self.toward_terminal, data, now)

    def ended(self):
        return os.path.exists(os.path.join(self.folder, "rc")) or self.pty.process.poll() is not None

    def status(self):
        with open(os.path.join(self.folder, "rc")) as f:
            return int(f.read())

    def idle(self):
        return not self.toward_program and not self.toward_terminal

    def what_the_shell_reads(self):
        """Once every byte on the link has arrived: what waits on the
        terminal's device for the next reader, the shell."""
        # Read as a shell's line editor reads, a byte at a time as it comes.
        mode = termios.tcgetattr(self.pty.slave)
        tty.setraw(self.pty.slave)
        os.set_blocking(self.pty.slave, False)
        try:
            self.pump(lambda s: s.idle())
            time.sleep(0.05)
            return os.read(self.pty.slave, 65536)
        except BlockingIOError:
            return b""
        finally:
            termios.tcsetattr(self.pty.slave, termios.TCSANOW, mode)

    def close(self):
        self.pty.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class SlowLink(TerminalTest):
    """rootmod over links of 0.3 s, 1 s and 5 s each way."""

    def test_dialogue_over_a_slow_link(self):
        # The whole dialogue: a resize while it waits (its query answered a
        # round trip later), the answers, the end right after another resize,
        # its query still on the way.
        for delay in (0.3, 1.0):
            link = SlowTerminal(self.programs["rootmod"], delay)
            try:
                started = time.monotonic()
                link.pump(lambda s: b"Enter a = " in s.shown or s.ended())
                if link.ended():
                    raise Failure("refused over a link of %.1f s each way: %r" % (delay, link.shown))
                print("%.1f s each way: the first question after %.1f s" % (delay, time.monotonic() - started))
                link.resize(100, 30)
                link.type(b"2\r")
                link.pump(lambda s: b"Enter p = " in s.shown)
                link.type(b"17\r")
                link.pump(lambda s: "6\u00b2 \u2261 2 (mod 17)".encode() in s.shown or s.ended())
                link.resize(90, 30)
                link.pump(lambda s: s.ended())
                expect_equal(0, link.status(), "exit status at %.1f s each way" % delay)
                expect_equal(link.pty.settings, termios.tcgetattr(link.pty.slave), "terminal settings")
                expect_equal(b"", link.what_the_shell_reads(), "what reaches the shell at %.1f s each way" % delay)
            finally:
                link.close()

    def test_no_answer_reaches_the_shell_over_the_slowest_link(self):
        # 5 s each way: the first answer comes after 10 s, within the wait.
        link = SlowTerminal(self.programs["rootmod"], 5.0)
        try:
            link.pump(lambda s: b"Enter a = " in s.shown or s.ended())
            if link.ended():
                raise Failure("refused over a link of 5 s each way: %r" % link.shown)
            link.type(b"\x03")
            link.pump(lambda s: s.ended())
            expect_equal(255, link.status(), "exit status after Ctrl-C")
            expect_equal(b"", link.what_the_shell_reads(), "what reaches the shell")
        finally:
            link.close()

    def test_a_late_answer_is_not_the_next_querys(self):
        # A jittery link, 0.3 s each way: the answers to the queries after a
        # resize at the first question come 2.5 s later still, after the
        # program has given up on them (it waits 2.2 s), and just before
        # those of the next resize's queries. The window goes to 100x30, and
        # once the program has given up, to 90x30 and straight back: the
        # late answers (100x30 too) are not the new queries'. The redraw
        # leaves the cursor on the row of its own query's answer.
        link = SlowTerminal(self.programs["rootmod"], 0.3, jitter={2: 2.5, 3: 2.5})
        try:
            link.pump(lambda s: b"Enter a = " in s.shown or s.ended())
            link.resize(100, 30)
            link.pump(lambda s: s.queries == 3)
            asked = time.monotonic()
            link.pump(lambda s: time.monotonic() > asked + 2.4)  # given up: 2.2 s
            link.resize(90, 30)
            link.resize(100, 30)
            link.pump(lambda s: s.queries == 5)
            link.pump(lambda s: s.idle() and s.shown.endswith(b"\x1b[?25h"))
            last = link.shown.rsplit(QUERY, 1)[1]
            moves = re.findall(rb"\x1b\[(\d+);(\d+)H", last)
            expect_equal(True, bool(moves), "the redraw after the last queries: %r" % last)
            expect_equal((link.answers[3][0], len("Enter a = ") + 1), tuple(map(int, moves[-1])),
                         "the cursor's place after the redraw (the answers were %r)" % link.answers)
            link.type(b"2\r")
            link.pump(lambda s: b"Enter p = " in s.shown)
            link.type(b"17\r")
            link.pump(lambda s: s.ended())
            expect_equal(0, link.status(), "exit status")
            expect_equal(b"", link.what_the_shell_reads(), "what reaches the shell")
        finally:
            link.close()

    def test_an_answer_later_than_the_program_waits(self):
        # The link slows down: answers after the first take 3 s more, so the
        # query after a resize at the last question gives up before its
        # answer comes, and the answer typed meanwhile ends the program. The
        # late answer is taken before the terminal is given back.
        link = SlowTerminal(self.programs["rootmod"], 0.3, later_answers=3.0)
        try:
            link.pump(lambda s: b"Enter a = " in s.shown or s.ended())
            link.type(b"2\r")
            link.pump(lambda s: b"Enter p = " in s.shown or s.ended())
            link.resize(100, 30)
            link.pump(lambda s: s.queries >= 2 or s.ended())
            link.type(b"17\r")
            started = time.monotonic()
            link.pump(lambda s: s.ended())
            print("ended %.1f s after the answer was typed" % (time.monotonic() - started))
            expect_equal(0, link.status(), "exit status")
            expect_equal(b"", link.what_the_shell_reads(), "what reaches the shell")
        finally:
            link.close()
