"""What a whole mulwalk run with d = 9 writes to the terminal, recorded by tmux
as it arrives, against the text it shows: the rows it leaves in the terminal
and the pause line, shown at every pause and erased after its key. The escape
sequences, line ends and cursor moves around the text may add at most 30% to
it. Typing is one key at a time, each echoed before the next, as a user types."""

import sys

from harness import MULWALK_QUESTIONS, PAUSE, Failure, Pane, TerminalTest, expect_equal

# (d, a, b, m): a long loop, g = 3 and 18-digit values; a short one, with
# typing a larger share of the whole.
RUNS = [("9", "-98765432109876543", "31415926535897932", "271828182845904523"),
        ("9", "123456789012", "-987654321", "1000000007")]
LIMIT = 1.3


def type_slowly(pane, text):
    """One key at a time, each waited for on the screen, then Enter."""
    for k in range(len(text)):
        pane.send_text(text[k])
        shown = text[:k + 1]
        pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1].endswith(shown), "%r echoed" % shown)
    pane.send_key("Enter")


def run_recorded(programs, answers):
    """Runs mulwalk with the answers and a key at every pause, recording the
    bytes written; gives them, the rows left in the terminal by the run and
    the number of pauses."""
    with Pane(80, 25, programs) as pane:
        pane.record_output()
        pane.start("./mulwalk")
        for prompt, value in zip(MULWALK_QUESTIONS, answers):
            pane.wait_for(lambda p: p.screen_rows()[p.cursor()[1] - 1] == prompt.rstrip(), "%r" % prompt)
            type_slowly(pane, value)
        pauses = pane.answer_pauses()
        expect_equal(0, pane.wait_exit(), "exit code")
        if pauses < 4:
            raise Failure("only %d pauses: not the reduction loop\n%s" % (pauses, pane.dump()))
        rows = pane.all_rows()
        written = pane.recorded_output()
        return written, rows, pauses


class BytesWritten(TerminalTest):
    """The bytes a whole run writes against the text it shows."""

    def test_bytes_per_byte_of_text(self):
        for answers in RUNS:
            written, rows, pauses = run_recorded(self.programs, answers)
            # The shell's command row and its last prompt are recorded too, as
            # text with their line ends. The pause line was shown at every pause
            # and erased after its key. (The bounds under the questions, shown and
            # erased too, are left out.)
            first = rows.index("$ ./r ./mulwalk")
            text = sum(len(row.encode("utf-8")) for row in rows[first:])
            text += pauses * len(PAUSE)
            if not text or not written:
                raise Failure("nothing recorded")
            ratio = len(written) / text
            print("d = 9, a = %s, b = %s, m = %s: %d bytes written for %d bytes of text (%d rows, %d pauses):"
                  " %.3f bytes per byte" % (answers[1], answers[2], answers[3], len(written), text,
                                            len(rows) - first, pauses, ratio))
            if ratio > LIMIT:
                raise Failure("%.3f bytes written per byte of text shown, more than %.1f" % (ratio, LIMIT))


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[3] == "--dump":
        # For looking into the bytes: writes those of one run to standard output.
        sys.stdout.buffer.write(run_recorded(
            {"mulwalk": sys.argv[1], "rootmod": sys.argv[2]}, RUNS[int(sys.argv[4])])[0])
        sys.exit(0)
    sys.exit("usage: %s <mulwalk> <rootmod> --dump <run>   (the tests run by tests/run_unittest.py)" % sys.argv[0])
