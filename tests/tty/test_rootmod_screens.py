"""rootmod in real terminals, started from a shell prompt part way down: its
rows follow the prompt, scroll naturally into the terminal's scrollback, and
the shell's prompt follows the last of them; stops and run-time errors end it
the same way."""

from harness import (ROOTMOD_QUESTIONS, Failure, Pane, TerminalTest, expect_equal, expect_rows, golden_screen,
                     runtime_error_report, waiting_at)

SHELL_ROWS = ["$ echo one; echo two; echo three", "one", "two", "three", "$ ./r ./rootmod"]

SQUARE_ROOT_OF_2_MOD_17 = golden_screen("rootmod_root_of_2_mod_17")
COMPOSITE_91 = golden_screen("rootmod_composite_91")


def run_rootmod(pane, a, p, command="./rootmod"):
    pane.type_line("echo one; echo two; echo three")
    pane.start(command)
    for prompt, value in zip(ROOTMOD_QUESTIONS, (a, p)):
        pane.wait_for(waiting_at(prompt), "the question %r" % prompt)
        pane.type_line(value)
    return pane.wait_exit()


def expect_run(programs, width, height, a, p, rows, code=0):
    with Pane(width, height, programs) as pane:
        expect_equal(code, run_rootmod(pane, a, p), "exit code for a = %s, p = %s" % (a, p))
        pane.expect_restored()
        everything = SHELL_ROWS + rows + ["$"]
        expect_rows(everything, pane.all_rows(), "scrollback and screen, %dx%d" % (width, height))
        # The terminal shows the last rows, down to the prompt.
        shown = everything[-height:]
        expect_rows(shown + [""] * (height - len(shown)), pane.screen_rows(), "screen, %dx%d" % (width, height))


class RootmodScreens(TerminalTest):
    """Runs started from a shell prompt part way down, scrolling naturally."""

    def test_square_root_from_a_prompt_part_way_down(self):
        # 25 rows: the first rows go into the scrollback as the text grows; 24
        # rows: one more; 50 rows: everything stays in view under the shell's rows.
        for height in (25, 24, 50):
            expect_run(self.programs, 80, height, "2", "17", SQUARE_ROOT_OF_2_MOD_17)

    def test_composite_stop(self):
        expect_run(self.programs, 80, 25, "2", "91", COMPOSITE_91)

    def test_started_low_in_a_tall_terminal(self):
        # The prompt on row 35 of 45: the screen's row 25 stands there, and the
        # text slides down the free rows below before the terminal scrolls.
        with Pane(80, 45, self.programs) as pane:
            pane.type_line("i=0; while [ $i -lt 33 ]; do echo row $i; i=$((i+1)); done")
            pane.wait_for("row 32")
            pane.start("./rootmod")
            for prompt, value in zip(ROOTMOD_QUESTIONS, ("2", "17")):
                pane.wait_for(lambda t: t.screen_rows()[t.cursor()[1] - 1] == prompt.rstrip(), prompt)
                pane.type_line(value)
            expect_equal(0, pane.wait_exit(), "exit code")
            pane.expect_restored()
            shell = ["$ i=0; while [ $i -lt 33 ]; do echo row $i; i=$((i+1)); done"] + \
                ["row %d" % i for i in range(33)] + ["$ ./r ./rootmod"]
            everything = shell + SQUARE_ROOT_OF_2_MOD_17 + ["$"]
            expect_rows(everything, pane.all_rows(), "scrollback and screen")
            expect_rows(everything[-45:], pane.screen_rows(), "screen")

    def test_started_past_column_80(self):
        # A shell that leaves the cursor in column 86 of a wide terminal: the
        # screen starts on a fresh row.
        with Pane(100, 25, self.programs) as pane:
            pane.type_line("printf '%085d' 0; ./r ./rootmod")
            pane.wait_for(lambda t: t.screen_rows()[t.cursor()[1] - 1] == "Enter a =", "the question for a")
            pane.type_line("3")
            pane.wait_for("Enter p = ")
            pane.type_line("2")
            expect_equal(0, pane.wait_exit(), "exit code")
            pane.expect_restored()
            expect_rows(["$ printf '%085d' 0; ./r ./rootmod", "0" * 85, "Enter a = 3", "Enter p = 2",
                         "1² ≡ 3 (mod 2)", "$"], pane.all_rows())

    def test_runtime_errors(self):
        # (a, p, code, the rows before the report)
        cases = [
            ("abc", None, 106, ["Enter a = abc"]),
            ("5", "0", 200, ["Enter a = 5", "Enter p = 0"]),
            ("1e30", None, 207, ["Enter a = 1e30"]),
        ]
        for a, p, code, before in cases:
            with Pane(80, 25, self.programs) as pane:
                pane.type_line("echo one; echo two; echo three")
                pane.start("./rootmod")
                pane.wait_for("Enter a = ")
                pane.type_line(a)
                if p is not None:
                    pane.wait_for("Enter p = ")
                    pane.type_line(p)
                expect_equal(code, pane.wait_exit(), "exit code for a = %s, p = %s" % (a, p))
                pane.expect_restored()
                rows = pane.all_rows()
                expect_rows(SHELL_ROWS + before, rows[:-2], "rows before the report")
                report = runtime_error_report(code)
                if not report.match(rows[-2]) or rows[-1] != "$":
                    raise Failure("expected the report %s, then the prompt\n%s" % (report.pattern, pane.dump()))

