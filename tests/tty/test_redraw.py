"""Exact redraws: after any sequence of window sizes that ends at 80x24 or
larger, the window shows the program's screen exactly, row for row, with
nothing of the too-small notice left, and the dialogue goes on in the right
rows. Under 80x24 the terminal moves the rows: tmux rewraps them when it
narrows, xterm cuts them, and both pull rows back from the scrollback when
they grow. Each sequence runs at a pause and while an answer is being typed;
the cases run here in tmux and in test_redraw_xterm.py in xterm."""

import os
import random
import time

from harness import (MULWALK_QUESTIONS, PAUSE, QUESTIONS, ROOTMOD_QUESTIONS, Pane, TerminalTest, notice_text,
                     waiting_at)

ANSWERS = ["2", "1234", "5678", "997"]
RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay.py")
# The rows the clear sends into the scrollback, the questions for d.
PREVIOUS_PAGE = ["$ ./r ./mulwalk", "Suppose that arithmetic can be performed up to 2d digits,", "where d = 2"]
# mulwalk 2 1234 5678 997 at its first pause, and at the next one.
FIRST_PAGE = ["Will find a*b (mod m) where", "  a = 1234", "  b = 5678", "    m = 997",
              "We first reduce a and b (mod m),",
              "a ≡ a' (mod m)   1234 ≡ 237 (mod 997),",
              "b ≡ b' (mod m)   5678 ≡ 693 (mod 997)."] + [""] * 17 + [PAUSE]
NEXT_PAGE = FIRST_PAGE[:7] + ["",
                              "We now continue with a' and b' in place of a and b.",
                              "We can perform integer arithmetic on numbers up to 10000.",
                              "We set g = [10000/m], so that g*m ≤ 10000.",
                              "   g = 10",
                              "   g*m = 10*997 = 9970",
                              "                ≤ 10000.",
                              "We seek to evaluate a*b + s (mod m), where initially s = 0."] + [""] * 9 + [PAUSE]
# An answer half typed: 12 of a = 1234, and the bound under the question.
TYPED = ["Will find a*b (mod m) where", "  a = 12", "│a│ ≤ 10000"] + [""] * 22


class Storm(list):
    """Sizes that come at once, each before the program has answered the last."""


def storm(seed, last):
    """Thirty sizes from 20x5 to 300x100, drawn with a fixed seed, then `last`."""
    rng = random.Random(seed)
    return Storm([(rng.randint(20, 300), rng.randint(5, 100)) for _ in range(30)] + [last])


SEQUENCES = [
    ("20x5 and back", [(20, 5), (80, 25)]),
    ("40x10 and back", [(40, 10), (80, 25)]),
    # The rows go into the scrollback at full width and come back narrow.
    ("300x5, 20x100 and back", [(300, 5), (20, 100), (80, 25)]),
    ("a storm, then 80x25", storm(1, (80, 25))),
    ("a storm, then 80x24", storm(2, (80, 24))),
    ("a storm, then 120x40", storm(3, (120, 40))),
]


def in_view(screen, height):
    """The 25 rows of a screen as a window `height` rows high shows them, row
    for row: from its top, or down to its last row in use when that is lower."""
    used = max(k + 1 for k, row in enumerate(screen) if row)
    rows = screen[max(used - height, 0):]
    return (rows + [""] * height)[:height]


def in_order(expected, actual):
    """Every expected row is among the actual ones, in order; others may come between."""
    rows = iter(actual)
    return all(any(row == have for have in rows) for row in expected)


def waiting(term, text):
    """The cursor waits just after `text`, which ends its row; where the
    cursor's place cannot be read (xterm), some row is `text`."""
    if term.cursor() is not None:
        return waiting_at(text)
    return lambda t: text.rstrip() in t.screen_rows()


class RedrawCases:
    """The cases, on self.terminal (a harness Pane or an xterm.Xterm)."""

    terminal = Pane

    def resize_through(self, term, sizes, name="mulwalk"):
        """The window through the sizes: a storm's at once but for the last;
        else each in turn, the program seeing it (its notice the last text
        in view when the window is too small, under the shell's rows if any)."""
        for k, (width, height) in enumerate(sizes):
            last = k == len(sizes) - 1
            term.resize(width, height, wait=last or not isinstance(sizes, Storm))
            if not last and not isinstance(sizes, Storm) and (width < 80 or height < 24):
                notice = notice_text(name, width, height)
                term.wait_for(lambda t: [row for row in t.screen_rows() if row][-1:] == [notice.rstrip()],
                              "the notice for %dx%d" % (width, height))

    def expect_page(self, term, page, what, text):
        term.wait_rows(in_view(page, term.height), what)
        term.wait_for(waiting(term, text), "the cursor after %r at %s" % (text, what))

    def start(self, term, answers):
        term.start("./mulwalk")
        for question, answer in zip(MULWALK_QUESTIONS, answers):
            term.wait_for(waiting(term, question), "the question %r" % question)
            term.type_line(answer)

    def expect_previous_page_kept(self, term, what):
        if term.cursor() is not None:  # tmux: its rewrapping keeps the scrollback's rows whole
            term.wait_for(lambda t: in_order(PREVIOUS_PAGE, t.all_rows()),
                          "the rows before the clear still in the scrollback, in order, " + what)

    def test_at_a_pause(self):
        for name, sizes in SEQUENCES:
            with self.subTest(name), self.terminal(80, 25, self.programs) as term:
                self.start(term, ANSWERS)
                self.expect_page(term, FIRST_PAGE, "the first pause", PAUSE + " ")
                self.resize_through(term, sizes)
                self.expect_page(term, FIRST_PAGE, "the first pause after " + name, PAUSE + " ")
                term.send_key("Enter")
                self.expect_page(term, NEXT_PAGE, "the next pause after " + name, PAUSE + " ")
                self.expect_previous_page_kept(term, "after " + name)

    def test_notice_cut_for_a_wider_window(self):
        # Over a slow link the program learns of a size late, and its notice,
        # cut for a window of 300 columns, reaches one of 50: nothing of it
        # may stay behind (above the cursor, where the next notice does not
        # go) once the window is large enough again. mulwalk at its first
        # pause (after its clear: the screen is the whole window) and rootmod
        # while a is typed (under the shell's rows, which stay).
        for name in ("mulwalk", "rootmod"):
            with self.subTest(name), self.terminal(80, 25, self.programs) as term:
                link = term.file("link")
                os.mkfifo(link)

                def tell(command):
                    with open(link, "w") as f:
                        f.write(command + "\n")
                # A command row short enough for xterm not to cut it at 50 columns.
                os.symlink(RELAY, term.file("relay.py"))
                term.type_line("python3 relay.py link ./" + name)
                if name == "mulwalk":
                    for question, answer in zip(MULWALK_QUESTIONS, ANSWERS):
                        term.wait_for(waiting(term, question), "the question %r" % question)
                        term.type_line(answer)
                    self.expect_page(term, FIRST_PAGE, "the first pause", PAUSE + " ")
                else:
                    term.wait_for(waiting(term, ROOTMOD_QUESTIONS[0]), "the question for a")
                    term.send_text("12")
                    term.wait_for(waiting(term, "Enter a = 12"), "12 typed")
                before = term.screen_rows()
                tell("hold")
                term.resize(300, 5)
                tell("size 300 5")
                term.wait_for(lambda t: os.path.exists(link + ".held"), "the notice for 300x5 on its way")
                term.resize(50, 5)
                tell("release")
                term.wait_for(name + ": the window is 300x5")
                tell("size 50 5")
                term.wait_for(name + ": the window is 50x5")
                term.resize(80, 25)
                tell("size 80 25")
                term.wait_rows(before, "the window after 300x5 late, 50x5 and back")
                if name == "mulwalk":
                    term.send_key("Enter")
                    self.expect_page(term, NEXT_PAGE, "the next pause", PAUSE + " ")
                else:
                    term.send_text("3")
                    term.wait_rows([row.replace("Enter a = 12", "Enter a = 123") for row in before],
                                   "a key typed after the redraw")
                    term.wait_for(waiting(term, "Enter a = 123"), "the cursor after 123")

    def test_no_piece_of_a_notice_left_after_narrowing(self):
        # A notice written for 79 columns, then the window narrowed to 20:
        # tmux rewraps the notice into four rows and sends as many from the
        # window's top into its scrollback. None of its pieces may be there
        # (where no program can erase them) or anywhere in view once the
        # window is large enough again. rootmod while a is typed, under the
        # shell's rows; mulwalk at its first pause, after its clear.
        sizes = [(79, 24), (20, 24), (100, 30)]
        for name in ("rootmod", "mulwalk"):
            with self.subTest(name), self.terminal(80, 25, self.programs) as term:
                if name == "mulwalk":
                    self.start(term, ANSWERS)
                    self.expect_page(term, FIRST_PAGE, "the first pause", PAUSE + " ")
                else:
                    term.start("./rootmod")
                    term.wait_for(waiting(term, ROOTMOD_QUESTIONS[0]), "the question for a")
                    term.send_text("12")
                    term.wait_for(waiting(term, "Enter a = 12"), "12 typed")
                self.resize_through(term, sizes, name)
                notices = [notice_text(name, width, height) for width, height in sizes[:-1]]
                notices.append(notice_text(name, 300, 24))  # the longest form
                if name == "mulwalk":
                    self.expect_page(term, FIRST_PAGE, "the first pause after the sizes", PAUSE + " ")
                else:
                    term.wait_for(waiting(term, "Enter a = 12"), "the cursor after 12, after the sizes")
                rows = term.scrollback_rows() + term.screen_rows()
                pieces = [row for row in rows if row and any(row in notice for notice in notices)]
                self.assertEqual([], pieces, "pieces of a notice left:\n" + term.dump())
                if name == "mulwalk":
                    term.send_key("Enter")
                    self.expect_page(term, NEXT_PAGE, "the next pause after the sizes", PAUSE + " ")
                else:
                    term.send_text("3")
                    term.wait_for(waiting(term, "Enter a = 123"), "the cursor after 123")

    def test_during_a_typed_answer(self):
        for name, sizes in SEQUENCES:
            with self.subTest(name), self.terminal(80, 25, self.programs) as term:
                self.start(term, ANSWERS[:1])
                term.wait_for(waiting(term, MULWALK_QUESTIONS[1]), "the question for a")
                term.send_text("12")
                self.expect_page(term, TYPED, "a = 12 typed", "  a = 12")
                self.resize_through(term, sizes)
                self.expect_page(term, TYPED, "a = 12 typed, after " + name, "  a = 12")
                term.type_line("34")
                for question, answer in zip(MULWALK_QUESTIONS[2:], ANSWERS[2:]):
                    term.wait_for(waiting(term, question), "the question %r" % question)
                    term.type_line(answer)
                self.expect_page(term, FIRST_PAGE, "the first pause after " + name, PAUSE + " ")
                term.send_key("Enter")
                self.expect_page(term, NEXT_PAGE, "the next pause after " + name, PAUSE + " ")
                self.expect_previous_page_kept(term, "after " + name)

    def test_beside_a_window_never_resized(self):
        # A second window of the same size runs the same dialogue with no
        # resize at all: after the sizes, and at every pause after them to
        # the end, the two show the same. mulwalk's loop in 40 rows, where
        # the rows that went off the screen's top since its clear stand above
        # it; rootmod while p is typed, under the shell's rows (it never
        # clears); rootmod begun after text on its first row, which stays,
        # while a is typed there.
        cases = [  # (program, the text before its first question, the command, the window's
                   #  height, the answers, the answer typed in part and how much of it or None,
                   #  else the pause where the sizes come, the sizes)
            ("mulwalk", "", "./mulwalk", 40, ["1", "12", "5", "13"], None, 4, storm(4, (80, 40))),
            ("rootmod", "", "./rootmod", 25, ["2", "17"], (1, 1), None, [(20, 5), (80, 25)]),
            ("rootmod", "abc", "sh -c 'printf abc; exec ./rootmod'", 25, ["13", "17"], (0, 1), None,
             [(100, 30), (80, 25)]),
        ]
        for name, text, command, height, answers, part, pause, sizes in cases:
            with self.subTest(command), self.terminal(80, height, self.programs) as alone, \
                    self.terminal(80, height, self.programs) as term:
                asked = [text + QUESTIONS[name][0]] + QUESTIONS[name][1:]

                def answer(t, k, typed=None):
                    t.wait_for(waiting(t, asked[k]), "the question %r" % asked[k])
                    t.send_text(answers[k] + "\n" if typed is None else typed)

                for t in (alone, term):
                    t.start(command)
                    for k in range(part[0] if part else len(answers)):
                        answer(t, k)
                resized = False
                if part:
                    k, n = part
                    for t in (alone, term):
                        answer(t, k, answers[k][:n])
                    shown = steady(alone, waiting(alone, asked[k] + answers[k][:n]))
                    term.wait_rows(shown, "%s before the sizes" % name)
                    self.resize_through(term, sizes, name)
                    term.wait_rows(shown, "%s with %r typed, after the sizes" % (name, answers[k][:n]))
                    resized = True
                    for t in (alone, term):
                        t.type_line(answers[k][n:])
                        for j in range(k + 1, len(answers)):
                            answer(t, j)
                pauses = 0
                while True:
                    shown = steady(alone, lambda t: PAUSE in t.screen_rows() or
                                   (os.path.exists(t.file("rc")) and t.at_prompt()))
                    if not resized and pauses == pause:
                        term.wait_rows(shown, "%s before the sizes" % name)
                        self.resize_through(term, sizes, name)
                        resized = True
                    if resized:
                        term.wait_rows(shown, "%s at pause %d, after the sizes" % (name, pauses))
                    if os.path.exists(alone.file("rc")):
                        break
                    for t in (alone, term):
                        t.send_key("Enter")
                    pauses += 1
                self.assertEqual(0, term.wait_exit(), "%s's exit code" % name)


def steady(term, ready, quiet=0.2):
    """The window's rows once `ready` holds (the program waits for a key, or
    has ended) and they have not changed for a while."""
    term.wait_for(ready, "the program waiting")
    rows, since = term.screen_rows(), time.monotonic()
    while time.monotonic() - since < quiet:
        time.sleep(0.03)
        now = term.screen_rows()
        if now != rows:
            rows, since = now, time.monotonic()
    return rows


class RedrawsInTmux(RedrawCases, TerminalTest):
    terminal = Pane
