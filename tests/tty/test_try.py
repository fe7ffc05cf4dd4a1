"""`--try` in real terminals: the dialogue asks for every value of the worked
example, in its order, on the row below the trace; answered wrongly twice
each shows "It is V." (under the next question, and the last one at the
end), answered right each is written at once; the count ends the run, the
rows are otherwise the worked example's (print mode's pages), and the
terminal is left as it was found. Ctrl-C at a question and a resize while
one waits behave as everywhere."""

import os
import subprocess

from harness import (PAUSE, QUESTIONS, Pane, TerminalTest, expect_equal, expect_rows, notice_text, waiting_at)

RUNS = [
    ("rootmod", ["2", "17"]),
    ("rootmod", ["10", "13"]),
    ("rootmod", ["5", "15"]),  # composite, by Euler's criterion
    ("rootmod", ["2", "91"]),  # by Fermat's little theorem
    ("rootmod", ["3", "91"]),  # by a square root of 1
    ("mulwalk", ["2", "1234", "5678", "997"]),
]
WRONG = "-987654321987"  # no value of these runs


def print_mode(path, args):
    result = subprocess.run([path] + args, stdin=subprocess.DEVNULL, capture_output=True, start_new_session=True,
                            timeout=60, env=dict(os.environ, LC_ALL="C.UTF-8"))
    return result.returncode, result.stdout.decode("utf-8")


def worked_example(path, answers):
    """Print mode's pages as the terminal holds them: every row in order."""
    code, out = print_mode(path, answers)
    expect_equal(0, code, "print mode's exit code")
    return [line for line in out.split("\n")[:-1] if line != "\f"]


def asked(path, answers):
    """The questions for the values and the values, in order, as print
    mode's judge names them with none given."""
    code, out = print_mode(path, ["--try"] + answers)
    expect_equal(0, code, "print mode's exit code with --try")
    section = out.split("\nYour values\n\n", 1)[1].rsplit("\n\n", 1)[0]
    values = []
    for line in section.split("\n"):
        if not line.startswith("    "):
            values.append([line.split("   ")[0].rstrip() + " ", None])
        elif line.startswith("    It is "):
            values[-1][1] = line[len("    It is "):-1]
    return values


def at_pause(pane):
    return pane.cursor() == (len(PAUSE) + 2, 25) and pane.screen_rows()[24] == PAUSE


def ended(pane):
    return os.path.exists(pane.file("rc"))


def question_waiting(prompt, said=None):
    """The value's question waits, its prompt on the cursor's row (and, when
    given, what is said under it)."""
    def check(pane):
        column, row = pane.cursor()
        rows = pane.screen_rows()
        if rows[row - 1] != prompt.rstrip() or column != len(prompt) + 1:
            return False
        return said is None or (row < 25 and rows[row] == said)
    return check


def step(pane, what, description):
    """Waits for `what`, pressing Enter at each pause of the walkthrough meanwhile."""
    while True:
        pane.wait_for(lambda p: what(p) or at_pause(p), description)
        if what(pane):
            return
        before = (pane.all_rows(), pane.cursor())
        pane.send_key("Enter")
        pane.wait_for(lambda p: (p.all_rows(), p.cursor()) != before, "the pause to end")


class YourTurn(TerminalTest):
    """The tutor's dialogue, every value answered wrongly twice, and right."""

    def run_tutored(self, name, answers, right):
        path = self.programs[name]
        values = asked(path, answers)
        rows = worked_example(path, answers)
        what = "%s --try %s, %s" % (name, " ".join(answers), "right" if right else "wrong twice")
        with Pane(80, 25, self.programs) as pane:
            pane.start("./%s --try" % name)
            for prompt, answer in zip(QUESTIONS[name], answers):
                pane.wait_for(waiting_at(prompt), "the question %r" % prompt)
                pane.type_line(answer)
            shown = None  # the last value's "It is V."
            for prompt, value in values:
                step(pane, question_waiting(prompt, shown), "%s: the question %r under %r" % (what, prompt, shown))
                if right:
                    pane.type_line(value)
                    continue
                pane.type_line(WRONG)
                step(pane, lambda p: p.cursor()[1] < 25 and p.screen_rows()[p.cursor()[1]].startswith("Not quite: ")
                     and question_waiting(prompt)(p), "%s: the rule for %r" % (what, prompt))
                pane.type_line(WRONG)
                shown = "It is %s." % value
            step(pane, ended, what + ": the end")
            expect_equal(0, pane.wait_exit(), what + ": exit code")
            pane.expect_restored()
            found = len(values) if right else 0
            end = ([] if right else [shown]) + ["You found %d of %d values at the first try." % (found, len(values))]
            expect_rows(["$ ./r ./%s --try" % name] + rows + end + ["$"], pane.all_rows(), what)

    def test_every_value_wrong_twice(self):
        for name, answers in RUNS:
            self.run_tutored(name, answers, right=False)

    def test_every_value_right(self):
        for name, answers in RUNS:
            self.run_tutored(name, answers, right=True)

    def test_ctrl_c_and_a_resize_at_a_question(self):
        with Pane(80, 25, self.programs) as pane:
            pane.start("./rootmod --try")
            for prompt, answer in zip(QUESTIONS["rootmod"], ["2", "17"]):
                pane.wait_for(waiting_at(prompt), "the question %r" % prompt)
                pane.type_line(answer)
            pane.wait_for(question_waiting("p - 1 = "), "the first value's question")
            pane.type_line("16")
            pane.wait_for(question_waiting("k = "), "k's question")
            pane.type_line("3")
            pane.wait_for(question_waiting("k = ", "Not quite: k counts the factors 2 of p - 1 = 16"), "the rule")
            # A resize draws the screen anew, the question and the rule with
            # it: through a window too small, whose notice stands in for them.
            pane.resize(60, 25)
            pane.wait_for(notice_text("rootmod", 60, 25), "the notice of a window too small")
            pane.resize(80, 25)
            pane.wait_for(question_waiting("k = ", "Not quite: k counts the factors 2 of p - 1 = 16"), "redrawn")
            # A break discards the keys not yet taken before it: the 4 is
            # seen taken first.
            pane.send_text("4")
            pane.wait_for(question_waiting("k = 4", "Not quite: k counts the factors 2 of p - 1 = 16"), "4 typed")
            pane.send_key("C-c")
            expect_equal(255, pane.wait_exit(), "exit code after Ctrl-C")
            pane.expect_restored()
            rows = pane.all_rows()
            expect_equal("k = 4^C", rows[-2], "the break at the question")
            expect_equal("16 = 2", rows[-3], "the trace above it")
