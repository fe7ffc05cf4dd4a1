"""mulwalk in real terminals of 25 and 24 rows: the screens at every pause and
the rows left in the terminal (scrollback and screen) at the end, for the direct
path and the reduction loop; a resize between pauses garbles nothing, and a
window too small shows a notice until it is large enough again."""

from harness import (MULWALK_QUESTIONS, PAUSE, PAUSE_MARK, Failure, Pane, TerminalTest, expect_rows,
                     golden_screen, strip_trailing_empty)

# The shell's command row, above the program's first.
COMMAND_ROW = "$ ./r ./mulwalk"


def walk(name, answers):
    """The run of the golden screen tests/screens/NAME.txt: its answers, the
    screen for d (which the clear after it sends into the scrollback; the
    program starts on a fresh row, which stays the first row of its screen),
    and the rows written after that clear, the pauses marked."""
    rows = golden_screen(name)
    cleared = rows.index("Will find a*b (mod m) where")
    return {"answers": answers, "question_for_d": rows[:cleared], "rows": rows[cleared:]}


DIRECT = walk("mulwalk_direct_path", ("2", "1234", "-5678", "97"))
LOOP = walk("mulwalk_reduction_loop", ("1", "12", "5", "13"))


class Written:
    """Where the rows of a run stand: the rows written so far as one list (the
    terminal's scrollback and screen together) and the first of them shown as
    screen row 1. Every row ends with a line end; at a pause the cursor's row
    is noted, and on row 25 the screen first moves up one row."""

    def __init__(self, rows, top_of=0):
        self.rows = list(rows)
        self.top = top_of  # index of screen row 1
        self.cursor = len(self.rows)

    def write(self, text):
        self.rows[self.cursor:self.cursor + 1] = [text]
        self.cursor += 1
        if self.cursor - self.top >= 25:
            self.top += 1

    def pause_screen(self):
        """The 25 rows of the screen while the pause waits."""
        if self.cursor - self.top == 24:  # the cursor on row 25
            self.top += 1
        screen = (self.rows + [""] * 25)[self.top:self.top + 24]
        return screen + [PAUSE]


def in_order(expected, actual):
    """Every expected row is among the actual ones, in order; others may come between."""
    rows = iter(actual)
    return all(any(row == have for have in rows) for row in expected)


def notice_shown(pane):
    """The notice of a window too small is the only text in view."""
    rows = [row for row in pane.screen_rows() if row]
    return len(rows) == 1 and rows[0].startswith("mulwalk: the window is ")


def run_walk(programs, height, case, keys, resizes=None, repeats=False):
    """Runs mulwalk with the case's answers, checking the terminal at every pause
    and at the end; `keys` are pressed at the pauses in turn, and `resizes`
    maps a pause's number to the size the terminal takes before its key (or
    the sizes, in turn). Under 80x24 a notice stands in place of the screen
    until the window is large enough again, and the pauses go by unseen.
    `repeats`: rows may come twice in the scrollback (never be lost), as when
    the terminal has rewrapped rows that did not fit a narrow window."""
    def expect_all_rows(expected, what):
        if not repeats:
            return expect_rows(expected, pane.all_rows(), what)
        # Everything in order, and the rows in view exactly.
        shown = expected[-pane.height:]
        pane.wait_for(lambda p: in_order(expected, p.all_rows()) and p.all_rows()[-len(shown):] == shown,
                      what + ": every row in order, the screen exact")
    resizes = resizes or {}
    d, a, b, m = case["answers"]
    with Pane(80, height, programs) as pane:
        pane.start("./mulwalk")
        for prompt, value in zip(MULWALK_QUESTIONS, (d, a, b, m)):
            pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1] == prompt.rstrip(),
                          "the question %r" % prompt)
            pane.type_line(value)

        before = [COMMAND_ROW] + case["question_for_d"]
        written = Written([])
        pauses = 0
        resized = False
        small = False  # the window is under 80x24
        for row in case["rows"]:
            if row != PAUSE_MARK:
                written.write(row)
                continue
            screen = written.pause_screen()
            where = "pause %d after %r" % (pauses + 1, written.rows[written.cursor - 1])
            # Since the last clear the terminal shows its last rows; what scrolled off is above.
            since_clear = strip_trailing_empty(written.rows[:written.top] + screen)
            if small:
                # Nothing is drawn while the notice stands: the key may come early.
                pass
            else:
                if repeats:
                    expect_all_rows(before + since_clear, "scrollback and screen at " + where)
                else:
                    pane.wait_rows(before + since_clear, "scrollback and screen at " + where,
                                   rows=lambda p: p.all_rows())
                if not resized:
                    shown = since_clear[-pane.height:]
                    expect_rows(shown + [""] * (pane.height - len(shown)), pane.screen_rows(),
                                "screen of %d rows at %s" % (pane.height, where))
            sizes = resizes.get(pauses, [])
            for width, height in [sizes] if isinstance(sizes, tuple) else sizes:
                pane.resize(width, height)
                resized = True
                small = width < 80 or height < 24
                if small:
                    pane.wait_for(notice_shown, "the notice in place of the screen")
                    continue
                pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1] == PAUSE,
                              "the pause in view after the resize")
                expect_all_rows(before + since_clear, "scrollback and screen after resizing at " + where)
            pane.send_key(keys[pauses % len(keys)])
            pauses += 1

        code = pane.wait_exit()
        if code != 0:
            raise Failure("exit code %d, expected 0\n%s" % (code, pane.dump()))
        pane.expect_restored()
        expect_all_rows(before + written.rows + ["$"], "scrollback and screen at the end")


class MulwalkScreens(TerminalTest):
    """The screens at every pause and at the end, in terminals of 24, 25 and 40 rows, and across resizes."""

    def test_direct_path_25_rows(self):
        run_walk(self.programs, 25, DIRECT, ["Up", "Enter"])

    def test_direct_path_24_rows(self):
        run_walk(self.programs, 24, DIRECT, ["x", "F1"])

    def test_reduction_loop_25_rows(self):
        # Extended keys end exactly one pause each, like the others.
        run_walk(self.programs, 25, LOOP, ["Enter", "Up", " ", "F10", "Escape", "PPage", "q"])

    def test_reduction_loop_24_rows(self):
        run_walk(self.programs, 24, LOOP, ["Down", "Enter", "End"])

    def test_reduction_loop_taller_terminal(self):
        # The program started on row 2 of 40: its 25 rows are rows 1..25 after the
        # clear, then slide down the terminal as the text grows.
        run_walk(self.programs, 40, LOOP, ["Enter"])

    def test_resizes_between_pauses(self):
        # Smaller, larger, back: the rows keep their order and nothing is lost.
        run_walk(self.programs, 25, LOOP, ["Enter"], resizes={1: (100, 30), 3: (90, 24), 5: (80, 24), 8: (80, 25)})

    def test_too_small_and_back(self):
        # Too short, then large again at once: the screen comes back as it was.
        # Too narrow for three pauses while the text goes on, then a tall window:
        # the rows written meanwhile are there too, in order.
        run_walk(self.programs, 25, LOOP, ["Enter"],
                 resizes={1: [(80, 20), (80, 25)], 3: (70, 25), 6: (80, 30), 8: [(80, 23), (80, 24)]})


    def test_too_narrow_for_rows_and_back(self):
        # At 60 columns the terminal (tmux) rewraps the rows wider than that, and
        # some of them go into its scrollback unseen by the program: they may come
        # twice there, but none is lost, and the screen comes back exactly.
        run_walk(self.programs, 25, LOOP, ["Enter"], resizes={3: [(60, 25), (80, 25)], 5: (60, 25), 7: (80, 25)},
                 repeats=True)

