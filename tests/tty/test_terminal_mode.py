"""The real terminal exactly: its mode while a dialogue waits, read from
outside the program as any user could (stty -a on the pane's device), and
the notice of a window too small, row for row."""

import re
import subprocess

from harness import Failure, Pane, TerminalTest, expect_equal, expect_rows, notice_text, waiting_at

# The flags raw mode changes, each as it must stand while the dialogue runs:
# bytes as typed (no CR to LF, no flow control, no stripping or parity
# check, no signal from Ctrl-C or a break), unechoed, unbuffered, eight bits
# without parity, output unprocessed, and a read that returns each byte.
RAW = {"brkint": False, "icrnl": False, "inlcr": False, "igncr": False, "inpck": False, "istrip": False,
       "ixon": False, "opost": False, "parenb": False, "echo": False, "icanon": False, "iexten": False,
       "isig": False, "cs8": True, "min": "1", "time": "0"}


def settings(device):
    """stty -a of a terminal device as {flag: bool} and {name: value} (min, time, the characters)."""
    text = subprocess.run(["stty", "-a", "-F", device], capture_output=True, text=True, timeout=30,
                          check=True).stdout
    found = {}
    for part in re.split(r"[;\n]", text):
        part = part.strip()
        match = re.fullmatch(r"(\w+) = (\S+)", part)
        if match:
            found[match.group(1)] = match.group(2)
            continue
        for word in part.split():
            if re.fullmatch(r"-?[a-z0-9]+", word) and not word.startswith(("speed", "rows", "columns", "line")):
                found[word.lstrip("-")] = not word.startswith("-")
    for size in ("cs5", "cs6", "cs7", "cs8"):
        found[size] = found.get(size, False)
    return found


waiting_for_d = waiting_at("where d = ")


class TerminalMode(TerminalTest):
    """The terminal's settings while the dialogue waits, and after it."""

    def test_raw_mode_while_the_dialogue_waits(self):
        # Every flag that raw mode clears is set beforehand, so that each one it
        # failed to clear would show; every other setting must stay as found, and
        # the end must put back exactly what was found. (A pseudo-terminal keeps
        # cs8 without parity whatever it is told: those two hold trivially here.)
        found_settings = ("brkint icrnl inlcr igncr inpck istrip ixon opost echo icanon iexten isig "
                          "min 4 time 2 ixoff")
        with Pane(80, 25, self.programs) as pane:
            pane.start("sh -c 'stty %s </dev/tty; stty -g </dev/tty >found; ./mulwalk; echo $? >code; "
                       "stty -g </dev/tty >left; stty sane </dev/tty'" % found_settings)
            pane.wait_for(waiting_for_d, "the question for d")
            during = settings(pane.device())
            pane.send_key("C-c")
            pane.wait_exit()
            expect_equal("255", pane.read_file("code").strip(), "exit code after Ctrl-C")
            expect_equal(pane.read_file("found"), pane.read_file("left"), "the settings after the run (stty -g)")
        raw = {name: during.get(name) for name in RAW}
        expect_equal(RAW, raw, "the settings raw mode changes, while the dialogue waits")
        for name, value in (("ixoff", True), ("onlcr", True), ("echoe", True), ("cread", True)):
            expect_equal(value, during.get(name), "%s, which raw mode leaves as found" % name)


class TooSmall(TerminalTest):
    """The notice of a window too small, exactly."""

    def test_notice_of_a_window_too_small(self):
        # The notice is the last row the window shows, in the longest of its
        # forms that fits in the window's width less one, with the cursor at
        # its start: it says what to do wherever a form fits.
        cases = [(60, 20, "mulwalk: the window is 60x20; enlarge it to 80x24"),
                 (40, 10, "mulwalk: enlarge the window to 80x24"),
                 (80, 23, "mulwalk: the window is 80x23, it needs 80x24; enlarge it to go on"),
                 (20, 5, "enlarge to 80x24"),
                 (12, 5, "80x24")]
        for width, height, notice in cases:
            expect_equal(notice, notice_text("mulwalk", width, height), "the harness's notice")
            with Pane(80, 25, self.programs) as pane:
                pane.start("./mulwalk")
                pane.wait_for(waiting_for_d, "the question for d")
                before = pane.all_rows()
                pane.resize(width, height)
                pane.wait_for(lambda p: notice in p.screen_rows(), "the notice at %dx%d" % (width, height))
                rows = pane.screen_rows()
                at = rows.index(notice)
                if any(rows[at + 1:]):
                    raise Failure("rows under the notice at %dx%d:\n%s" % (width, height, pane.dump()))
                expect_equal((1, at + 1), pane.cursor(), "the cursor at the notice's start")
                # Back at 80x25 the screen is drawn anew (what the terminal did
                # with the rows it rewrapped is not this test's business).
                pane.resize(80, 25)
                pane.wait_for(waiting_for_d, "the question for d again")
                shown = [row for row in pane.screen_rows() if row]
                expect_rows(before[-3:], shown[-3:], "the screen's rows back at 80x25")
                pane.send_key("C-c")
                expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")

    def test_no_notice_where_none_fits(self):
        # At 6x2 the shortest form, 80x24; at 5x2 none fits, and the row is
        # left blank, never a form cut short (80x2 once stood there).
        with Pane(80, 25, self.programs) as pane:
            pane.start("./mulwalk")
            pane.wait_for(waiting_for_d, "the question for d")
            pane.resize(6, 2)
            pane.wait_for(lambda p: p.screen_rows()[-1] == "80x24", "the notice at 6x2")
            pane.resize(5, 2)
            pane.wait_for(lambda p: not any("80x2" in row for row in p.screen_rows()) and
                          p.screen_rows()[-1] == "" and p.cursor() == (1, 2), "the notice gone at 5x2")
            pane.expect_still_running()
            expect_equal("", pane.screen_rows()[-1], "the bottom row at 5x2, a moment later")
            pane.resize(80, 25)
            pane.wait_for(waiting_for_d, "the question for d again")
            pane.type_line("2")
            pane.wait_for(waiting_at("  a = "), "the question for a")
            pane.send_key("C-c")
            expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")
