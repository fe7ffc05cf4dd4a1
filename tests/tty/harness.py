"""Runs the built programs in real terminals: tmux panes driven from Python.

A Pane is a tmux server of its own (its own socket, so that test scripts can
run side by side, and removed with the pane) with one window of a chosen size, holding an interactive
shell whose prompt is "$ ". Programs are started from that prompt through a
small script, ./r, which records the terminal settings (stty -g) before and
after the program, its process id and its exit code, in files of the pane's
own directory. Everything waits by polling the screen against a deadline.

A test is a test_* method of a TerminalTest class in a tests/tty/test_*.py
file: unittest finds it there (tests/run_unittest.py runs each file for
ctest). The programs under test come from the environment, as CMake sets it:
MULWALK and ROOTMOD, the built programs or, in a cross build, scripts that
start them under the emulator. The texts the tests share (the pause line,
the questions, the golden screens of tests/screens/) are defined here.
"""

import difflib
import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from under_test import Failure, programs  # noqa: E402

# Failures point at the test's own line, not into the harness.
__unittest = True

PROMPT = "$ "
TIMEOUT = 15.0  # seconds; generous, as ctest runs several scripts at once
# rootmod's long search: 548827 * 1097653 * 1646479, the largest product
# (6k+1)(12k+1)(18k+1) of three primes up to 10^18 (k = 91471, odd), which
# makes a^((p-1)/2) = 1 for every a prime to p, so that the search for a
# non-residue runs from 10001 up to the smallest factor: one of the
# program's longest computations. rootmod keeps the powers of the prime
# factors and takes exact powers, and is through in a few hundredths of a
# second; the tests that act during the search run it in
# rootmod_plain_search, the same program with the working values' pow_mod
# for every candidate, as the search was first written: about 3 s.
LONG_SEARCH = "991874518536877849"

# ---- what the programs show, shared by the tests --------------------------

# The pause line as it stands on the screen (its trailing blank is cut); the
# cursor waits one blank after it.
PAUSE = "                         Press any key to continue ..."
# The questions in turn, each as written: the answer follows the blank.
MULWALK_QUESTIONS = ["where d = ", "  a = ", "  b = ", "    m = "]
ROOTMOD_QUESTIONS = ["Enter a = ", "Enter p = "]
QUESTIONS = {"mulwalk": MULWALK_QUESTIONS, "rootmod": ROOTMOD_QUESTIONS}

SCREENS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "screens")
# In a golden screen, the row that marks where a pause waits.
PAUSE_MARK = "(pause)"


def golden_screen(name):
    """The rows of the golden screen tests/screens/NAME.txt, one a line, as
    the C++ tests read them too."""
    with open(os.path.join(SCREENS, name + ".txt"), encoding="utf-8") as f:
        rows = f.read().split("\n")
    return rows[:-1] if rows[-1] == "" else rows


def notice_text(name, width, height):
    """The notice of a window too small, as a window of that size shows it:
    the longest of its forms that fits in width - 1 columns, or nothing."""
    size = "%dx%d" % (width, height)
    forms = ["%s: the window is %s, it needs 80x24; enlarge it to go on" % (name, size),
             "%s: the window is %s; enlarge it to 80x24" % (name, size),
             "%s: enlarge the window to 80x24" % name, "enlarge to 80x24", "80x24"]
    return next((form for form in forms if len(form) <= width - 1), "")


def runtime_error_report(code):
    """The pattern of the report line of run-time error `code`."""
    return re.compile(r"^Runtime error %03d at [0-9A-F]{4}:[0-9A-F]{4}\.$" % code)


def waiting_at(text):
    """A predicate of a pane: the cursor stands just after `text`, which ends its row."""
    def check(pane):
        column, row = pane.cursor()
        return pane.screen_rows()[row - 1] == text.rstrip() and column == len(text) + 1
    return check


def process_state(pid):
    """The process state letter of /proc (T when stopped); "" once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return ""


def process_gone(pid):
    """The process has ended: no longer there, or a zombie awaiting its parent."""
    return process_state(pid) in ("", "Z")


def parent_pid(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def wait_process_state(pid, wanted, what):
    """Waits until the process is in state `wanted`; `what` names the change for the failure."""
    deadline = time.monotonic() + TIMEOUT
    while process_state(pid) != wanted:
        if time.monotonic() > deadline:
            raise Failure("the program did not %s (state %r)" % (what, process_state(pid)))
        time.sleep(0.01)


RUN_SCRIPT = r"""#!/bin/sh
# ./r program [arguments]: runs the program, recording the terminal settings
# before and after it, its process id and its exit code.
rm -f rc pid before after
ulimit -c 0
stty -g </dev/tty >before
sh -c 'echo $$ >pid; exec "$@"' r "$@"
rc=$?
stty -g </dev/tty >after
echo $rc >rc.new && mv rc.new rc
"""


def rows_diff(expected, actual, what="rows"):
    """A readable comparison of two lists of rows; empty when they agree."""
    if list(expected) == list(actual):
        return ""
    lines = ["%s differ (- expected, + actual):" % what]
    for line in difflib.ndiff(list(expected), list(actual)):
        if line.startswith("?"):
            continue
        lines.append("  |" + line)
    return "\n".join(lines)


def expect_rows(expected, actual, what="rows"):
    diff = rows_diff(expected, actual, what)
    if diff:
        raise Failure(diff)


def expect_equal(expected, actual, what):
    if expected != actual:
        raise Failure("%s: expected %r, got %r" % (what, expected, actual))


def strip_trailing_empty(rows):
    rows = list(rows)
    while rows and rows[-1] == "":
        rows.pop()
    return rows


class Pane:
    """One tmux server with one pane of width x height running a shell."""

    def __init__(self, width=80, height=25, programs=None):
        self.width, self.height = width, height
        self.dir = tempfile.mkdtemp(prefix="tty-")
        # The server's socket lives in that directory too, so that nothing is left behind.
        self.socket = os.path.join(self.dir, "tmux.socket")
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\nset -g history-limit 5000\n")
        script = os.path.join(self.dir, "r")
        with open(script, "w") as f:
            f.write(RUN_SCRIPT)
        os.chmod(script, 0o755)
        for name, path in (programs or {}).items():
            os.symlink(os.path.abspath(path), os.path.join(self.dir, name))
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        shell = ("env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=%s TERM=screen "
                 "LANG=C.UTF-8 PS1='%s' sh" % (self.dir, PROMPT))
        self._tmux_env = env
        try:
            self.tmux("-f", conf, "new-session", "-d", "-s", "main", "-x", str(width),
                      "-y", str(height), "-c", self.dir, shell)
            self.wait_for(lambda p: p.at_prompt(), "the shell's first prompt")
        except BaseException:
            self.close()
            raise

    # ---- tmux -------------------------------------------------------------

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-u", "-S", self.socket] + list(args),
                                capture_output=True, env=self._tmux_env, timeout=30)
        if result.returncode != 0:
            raise Failure("tmux %s failed: %s" % (" ".join(args),
                                                  result.stderr.decode(errors="replace")))
        return result.stdout.decode("utf-8", errors="replace")

    def close(self):
        try:
            self.tmux("kill-server")
        except Exception:
            pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # ---- what the terminal shows ----------------------------------------

    def screen_rows(self):
        """The visible rows, exactly `height` of them, trailing blanks removed."""
        text = self.tmux("capture-pane", "-p", "-t", "main")
        rows = [row.rstrip() for row in text.split("\n")][: self.height]
        return rows + [""] * (self.height - len(rows))

    def scrollback_rows(self):
        """The rows that have gone into the terminal's scrollback, oldest first."""
        size = int(self.tmux("display", "-p", "-t", "main", "#{history_size}").strip())
        if size == 0:
            return []
        text = self.tmux("capture-pane", "-p", "-t", "main", "-S", str(-size), "-E", "-1")
        rows = [row.rstrip() for row in text.split("\n")][:size]
        return rows

    def all_rows(self):
        """Scrollback then screen, without the empty rows at the end, in one
        capture: read in two, a redraw between them could send rows from
        the screen into the scrollback (or bring them back) unseen by both."""
        text = self.tmux("capture-pane", "-p", "-t", "main", "-S", "-")
        return strip_trailing_empty([row.rstrip() for row in text.split("\n")])

    def cursor(self):
        """The cursor as (column, row), both from 1."""
        x, y = self.tmux("display", "-p", "-t", "main", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def cursor_visible(self):
        return self.tmux("display", "-p", "-t", "main", "#{cursor_flag}").strip() == "1"

    def at_prompt(self):
        """The shell waits at its prompt: the cursor just after "$ " on an otherwise empty row."""
        column, row = self.cursor()
        return column == len(PROMPT) + 1 and self.screen_rows()[row - 1] == PROMPT.rstrip()

    def dump(self):
        rows = self.all_rows()
        column, row = self.cursor()
        return "terminal (scrollback and screen), cursor at column %d, row %d of the screen:\n%s" % (
            column, row, "\n".join("  |" + r for r in rows))

    # ---- typing -----------------------------------------------------------

    def send_text(self, text):
        self.tmux("send-keys", "-t", "main", "-l", "--", text)

    def send_key(self, *keys):
        """tmux key names: Enter, BSpace, Escape, Up, C-c, F1, ..."""
        self.tmux("send-keys", "-t", "main", *keys)

    def send_bytes(self, data):
        self.tmux("send-keys", "-t", "main", "-H", *("%02x" % b for b in data))

    def answer(self, prompt, value):
        """Waits for the question `prompt` and types `value` with Enter."""
        self.wait_for(waiting_at(prompt), "%r" % prompt)
        self.type_line(value)

    def device(self):
        """The pane's terminal device, as the program's /dev/tty."""
        return self.tmux("display", "-p", "-t", "main", "#{pane_tty}").strip()

    def settings(self, how="-g"):
        """The terminal's settings now, read from outside: stty -g (or `how`)."""
        return subprocess.run(["stty", "-F", self.device(), how], capture_output=True, text=True,
                              timeout=30).stdout.strip()

    def type_line(self, text):
        self.send_text(text)
        self.send_key("Enter")

    def resize(self, width, height, wait=True):
        """Resizes the pane and waits until its terminal device has the new size:
        tmux changes its screen at once but tells the program a moment later,
        and a key typed in between would meet the old size. `wait` false: at
        once, as a storm of sizes comes."""
        self.tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
        self.width, self.height = width, height
        if not wait:
            return
        fd = os.open(self.device(), os.O_RDONLY | os.O_NOCTTY)
        try:
            def sized(pane):
                rows, columns, _, _ = struct.unpack(
                    "HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, b"\0" * 8))
                return (columns, rows) == (width, height)
            self.wait_for(sized, "the terminal device to be %dx%d" % (width, height))
        finally:
            os.close(fd)

    # ---- waiting ----------------------------------------------------------

    def wait_for(self, what, description=None, timeout=TIMEOUT):
        """Waits until `what` shows: a text on the screen, or a predicate of the pane."""
        if isinstance(what, str):
            text = what.rstrip()  # the rows come without their trailing blanks
            what = lambda p: any(text in row for row in p.screen_rows())
            description = description or "%r on the screen" % text
        deadline = time.monotonic() + timeout
        while True:
            if what(self):
                return
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for %s\n%s" % (description or "a condition",
                                                                 self.dump()))
            time.sleep(0.02)

    def wait_rows(self, expected, what="screen", timeout=TIMEOUT, rows=None):
        """Waits until the rows (default: the screen) are the expected ones."""
        rows = rows or (lambda p: p.screen_rows())
        deadline = time.monotonic() + timeout
        while True:
            actual = rows(self)
            if actual == list(expected):
                return
            if time.monotonic() > deadline:
                raise Failure(rows_diff(expected, actual, what) + "\n" + self.dump())
            time.sleep(0.02)

    # ---- running programs -----------------------------------------------

    def file(self, name):
        return os.path.join(self.dir, name)

    def read_file(self, name):
        with open(self.file(name)) as f:
            return f.read()

    def start(self, command):
        """Types `./r command` at the prompt, e.g. start("./mulwalk </dev/null")."""
        for name in ("rc", "pid", "before", "after"):
            if os.path.exists(self.file(name)):
                os.remove(self.file(name))
        self.wait_for(lambda p: p.at_prompt(), "the shell's prompt")
        self.type_line("./r " + command)
        self.wait_for(lambda p: os.path.exists(p.file("pid")), "the program to start")

    def pid(self):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            text = self.read_file("pid").strip()
            if text:
                return int(text)
            time.sleep(0.02)
        raise Failure("no process id recorded")

    def wait_exit(self, timeout=TIMEOUT):
        """Waits for the program's end and the shell's next prompt; returns the exit code."""
        self.wait_for(lambda p: os.path.exists(p.file("rc")), "the program to end", timeout)
        self.wait_for(lambda p: p.at_prompt(), "the shell's prompt after the program", timeout)
        return int(self.read_file("rc"))

    def answer_pauses(self, key="Enter"):
        """Presses the key (tmux's name) at every pause until the program
        ends; gives how many pauses there were."""
        pauses = 0
        while True:
            self.wait_for(lambda p: os.path.exists(p.file("rc")) or
                          p.screen_rows()[p.cursor()[1] - 1] == PAUSE, "a pause or the end")
            if os.path.exists(self.file("rc")):
                return pauses
            before = self.all_rows()
            pauses += 1
            self.send_key(key)
            self.wait_for(lambda p: p.all_rows() != before, "the pause to end")

    def finish(self, key="Enter"):
        """Presses the key at every pause; gives the program's exit code."""
        self.answer_pauses(key)
        return self.wait_exit()

    def record_output(self):
        """From now on every byte written to the terminal goes to a file too."""
        self.tmux("pipe-pane", "-o", "-t", "main", "cat >>'%s'" % self.file("written"))

    def recorded_output(self):
        """Ends the recording; gives the bytes written since record_output()."""
        self.tmux("pipe-pane", "-t", "main")  # closes the pipe, which flushes the file
        with open(self.file("written"), "rb") as f:
            return f.read()

    def expect_still_running(self, seconds=0.3):
        """The program still waits after a while (for a key it must not have had)."""
        time.sleep(seconds)
        if os.path.exists(self.file("rc")):
            raise Failure("the program ended on its own\n" + self.dump())

    def stty_before(self):
        return self.read_file("before").strip()

    def stty_after(self):
        return self.read_file("after").strip()

    def expect_restored(self):
        """The terminal as the program found it: the same settings, the cursor shown."""
        expect_equal(self.stty_before(), self.stty_after(), "terminal settings (stty -g) after the run")
        if not self.cursor_visible():
            raise Failure("the cursor is left hidden\n" + self.dump())


class BarePty:
    """The program on a pseudo-terminal of its own, its controlling terminal,
    with nobody answering its questions unless the test does: a terminal that
    does not report its cursor, one that goes away, or one whose reader
    stalls. TERM=xterm: a terminal that can place the cursor, whatever TERM
    the tests run under. The test's end of it does not block."""

    def __init__(self, path, columns=80, rows=24, blocked=()):
        """`blocked`: signals blocked in the program's signal mask when it starts."""
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.settings = termios.tcgetattr(self.slave)

        def take_as_controlling_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            signal.pthread_sigmask(signal.SIG_BLOCK, blocked)

        self.process = subprocess.Popen([path], stdin=self.slave, stdout=self.slave, stderr=self.slave,
                                        env=dict(os.environ, TERM="xterm"),
                                        preexec_fn=take_as_controlling_terminal)
        os.set_blocking(self.master, False)
        self.output = b""

    def read_until(self, wanted, what):
        """Reads what the program writes until `wanted` is among it; gives all it wrote."""
        deadline = time.monotonic() + TIMEOUT
        while wanted not in self.output:
            if time.monotonic() > deadline:
                raise Failure("timed out waiting for %s; the program wrote %r" % (what, self.output[-300:]))
            if select.select([self.master], [], [], 0.05)[0]:
                try:
                    self.output += os.read(self.master, 65536)
                except OSError:
                    break
        return self.output

    def read_rest(self):
        """Reads what the program wrote, until nothing more comes for a moment; gives all it wrote."""
        while select.select([self.master], [], [], 0.1)[0]:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            self.output += chunk
        return self.output

    def type(self, data):
        """Types what the terminal takes of `data` without reading anything; gives how much it took."""
        try:
            return os.write(self.master, data)
        except BlockingIOError:
            return 0

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def long_search_programs():
    """The programs with rootmod_plain_search, from ROOTMOD_PLAIN_SEARCH, as
    rootmod: for the tests that act during LONG_SEARCH."""
    found = programs()
    plain = os.environ.get("ROOTMOD_PLAIN_SEARCH", "")
    if not plain:
        raise Failure("ROOTMOD_PLAIN_SEARCH not set: ctest sets it")
    found["rootmod"] = os.path.abspath(plain)
    return found


class TerminalTest(unittest.TestCase):
    """Tests of the programs in real terminals: self.programs maps each
    program's name to its path, for Pane."""

    failureException = Failure
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.programs = programs()
        cls.long_search_programs = long_search_programs()
