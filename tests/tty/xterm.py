"""Runs the built programs in a real xterm on a virtual X display (Xvfb),
driven from Python like a tmux Pane (harness.py), whose ways of starting
programs and waiting it shares.

xterm does not rewrap its rows as tmux does: it cuts them when the window
narrows, and keeps the rows it has saved at their width; both pull rows
back from their scrollback when the window grows. Keys come from xdotool,
through the X server as from a keyboard, to the focused window. What the
window shows is read through xterm's printer: the test writes the media copy
sequence (ESC [ i, print the screen; ESC [ ? 11 i, the saved rows too) to the
terminal device beside the program, and xterm sends the text of its cells,
one line a row and a form feed after the page, to a printer command that
appends it to a file. This reads xterm's own cells, not pixels, and changes
nothing on the screen; the question goes in between the program's writes,
which the kernel keeps whole and which carry whole sequences (a batch each).
Pane's tmux-only ways (send_bytes, record_output) are not there.
"""

import fcntl
import os
import shutil
import struct
import subprocess
import tempfile
import termios
import time

from harness import PROMPT, RUN_SCRIPT, TIMEOUT, Failure, Pane, expect_equal, strip_trailing_empty

TOOLS = ("xterm", "Xvfb", "xdotool")
# xterm's keysym names for tmux's names of the keys the tests press.
KEYS = {"Enter": "Return", "BSpace": "BackSpace", "Escape": "Escape", "C-c": "ctrl+c"}


def missing_tools():
    """The programs an Xterm needs that this machine lacks."""
    return [tool for tool in TOOLS if not shutil.which(tool)]


class Xterm(Pane):
    """One xterm of width x height on an X server of its own, holding an
    interactive shell whose prompt is "$ ". The cursor's place is not known
    from outside: cursor() gives None."""

    def __init__(self, width=80, height=25, programs=None):
        self.width, self.height = width, height
        self.dir = self._prepare(programs)
        self.server = self.xterm = None
        try:
            self._start_server()
            self._start_xterm()
        except BaseException:
            self.close()
            raise

    def _prepare(self, programs):
        folder = os.path.realpath(tempfile.mkdtemp(prefix="xterm-"))
        script = os.path.join(folder, "r")
        with open(script, "w") as f:
            f.write(RUN_SCRIPT)
        os.chmod(script, 0o755)
        for name, path in (programs or {}).items():
            os.symlink(os.path.abspath(path), os.path.join(folder, name))
        return folder

    def _start_server(self):
        # Xvfb names its display once it is ready for clients.
        read, write = os.pipe()
        try:
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", "2600x1800x24", "-nolisten", "tcp"],
                pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write)
            write = -1
            number = b""
            deadline = time.monotonic() + TIMEOUT
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.server.poll() is not None:
                    raise Failure("Xvfb did not start")
                chunk = os.read(read, 16)
                if not chunk:
                    raise Failure("Xvfb did not name its display")
                number += chunk
        finally:
            os.close(read)
            if write >= 0:
                os.close(write)
        self.env = dict(os.environ, DISPLAY=":" + number.decode().strip(), LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def _start_xterm(self):
        self.printed = self.file("printed")
        open(self.printed, "w").close()
        # The shell opens xterm's printer for good (a form feed through
        # printer controller mode), notes its terminal device and the
        # window, then waits at its prompt. A printer opened for one print
        # only is a child that exits after each, and xterm's handler of its
        # end can miss it and wait for ever for the shell instead (xterm
        # hung in wait() once in a few dozen runs of tty.test_redraw_xterm).
        shell = ("printf '\\033[5i\\f\\033[4i'; echo $WINDOWID >window; tty >tty.new && mv tty.new tty; "
                 "exec env -i PATH=/usr/local/bin:/usr/bin:/bin HOME=%s TERM=xterm LANG=C.UTF-8 "
                 "PS1='%s' sh" % (self.dir, PROMPT))
        resources = ["printerCommand: cat >>'%s'" % self.printed, "printAttributes: 0", "printerFormFeed: true",
                     "saveLines: 5000", "internalBorder: 0", "scrollBar: false"]
        command = ["xterm", "-geometry", "%dx%d+0+0" % (self.width, self.height)]
        for resource in resources:
            command += ["-xrm", "XTerm*" + resource]
        self.xterm = subprocess.Popen(command + ["-e", "sh", "-c", shell], cwd=self.dir, env=self.env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(lambda x: os.path.exists(x.file("tty")) and x.read_file("window").strip(),
                      "the shell in xterm")
        self.wait_for(lambda x: os.path.getsize(x.printed) > 0, "xterm's printer open")
        self.device = self.read_file("tty").strip()
        self.window = self.read_file("window").strip()
        # The widget's cells in pixels, for resizing: the window is exactly the
        # cells, with no border and no scroll bar.
        width, height = self._geometry()
        self.cell = (width // self.width, height // self.height)
        self.wait_for(lambda x: x.at_prompt(), "the shell's first prompt")

    def _xdotool(self, *args):
        result = subprocess.run(["xdotool"] + list(args), capture_output=True, env=self.env, timeout=30)
        if result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(args), result.stderr.decode(errors="replace")))
        return result.stdout.decode()

    def _geometry(self):
        values = dict(line.split("=", 1) for line in self._xdotool("getwindowgeometry", "--shell",
                                                                   self.window).split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def close(self):
        for process in (self.xterm, self.server):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    # ---- what the terminal shows ----------------------------------------

    def _print(self, sequence):
        """The rows xterm prints for the media copy `sequence`, trailing blanks removed."""
        start = os.path.getsize(self.printed)
        fd = os.open(self.device, os.O_WRONLY | os.O_NOCTTY)
        try:
            os.write(fd, sequence)
        finally:
            os.close(fd)
        deadline = time.monotonic() + TIMEOUT
        while True:
            with open(self.printed, "rb") as f:
                f.seek(start)
                text = f.read()
            if text.endswith(b"\f"):
                break
            if time.monotonic() > deadline:
                raise Failure("xterm printed no page for %r (got %r)" % (sequence, text))
            time.sleep(0.01)
        rows = text[:-1].decode("utf-8", errors="replace").split("\n")
        return [row.rstrip() for row in (rows[:-1] if rows[-1] == "" else rows)]

    def screen_rows(self):
        """The visible rows, exactly `height` of them, trailing blanks removed."""
        rows = self._print(b"\x1b[i")[: self.height]
        return rows + [""] * (self.height - len(rows))

    def scrollback_rows(self):
        """The rows saved above the window, oldest first."""
        rows = self._print(b"\x1b[?11i")
        return rows[: max(len(rows) - self.height, 0)]

    def all_rows(self):
        """The saved rows then the window's, without the empty rows at the end,
        in one print (as the Pane's in one capture)."""
        return strip_trailing_empty(self._print(b"\x1b[?11i"))

    def cursor(self):
        return None

    def cursor_visible(self):
        return None

    def at_prompt(self):
        """The shell waits at its prompt: the last row holding text is the bare prompt."""
        rows = [row for row in self.screen_rows() if row]
        return bool(rows) and rows[-1] == PROMPT.rstrip()

    def dump(self):
        return "xterm (saved rows and window):\n" + "\n".join("  |" + r for r in self.all_rows())

    # ---- typing -----------------------------------------------------------

    def _focus(self):
        self._xdotool("windowfocus", "--sync", self.window)

    def send_text(self, text):
        self._focus()
        self._xdotool("type", "--delay", "10", "--", text)

    def send_key(self, *keys):
        self._focus()
        self._xdotool("key", *(KEYS.get(key, key) for key in keys))

    def resize(self, width, height, wait=True):
        """Resizes the window in pixels, as a user's drag does, and waits until
        its terminal device has the new size (`wait` false: at once)."""
        self._xdotool("windowsize", self.window, str(width * self.cell[0]), str(height * self.cell[1]))
        self.width, self.height = width, height
        if not wait:
            return
        fd = os.open(self.device, os.O_RDONLY | os.O_NOCTTY)
        try:
            def sized(x):
                rows, columns, _, _ = struct.unpack("HHHH", fcntl.ioctl(fd, termios.TIOCGWINSZ, b"\0" * 8))
                return (columns, rows) == (width, height)
            self.wait_for(sized, "the terminal device to be %dx%d" % (width, height))
        finally:
            os.close(fd)

    def expect_restored(self):
        """The terminal settings as the program found them (the cursor's
        visibility cannot be read from outside)."""
        expect_equal(self.stty_before(), self.stty_after(), "terminal settings (stty -g) after the run")
