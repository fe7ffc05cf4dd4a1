"""Prints, as JSON, the screens that the real-terminal tests expect, turned
into what the page's terminal must show: there the program starts on row 1 of
an empty 80x25 terminal, with no shell rows above it and no prompt after it.
The browser tests hold the page against these, so that both kinds of test
check one set of screens: the golden screens of tests/screens/."""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tty"))

import test_mulwalk_screens as mulwalk  # noqa: E402
from harness import PAUSE, PAUSE_MARK, golden_screen, strip_trailing_empty  # noqa: E402


def mulwalk_case(case):
    """The rows (scrollback and screen) at every pause and at the end."""
    # The screen for d, which the second clear sends into the scrollback.
    before = case["question_for_d"]
    written = mulwalk.Written([])
    pauses = []
    for row in case["rows"]:
        if row != PAUSE_MARK:
            written.write(row)
            continue
        screen = written.pause_screen()
        pauses.append(strip_trailing_empty(before + written.rows[:written.top] + screen))
    return {"answers": list(case["answers"]), "pauses": pauses, "end": before + written.rows}


print(json.dumps({
    "rootmod": {
        "root_of_2_mod_17": {"answers": ["2", "17"], "rows": golden_screen("rootmod_root_of_2_mod_17")},
        "composite_91": {"answers": ["2", "91"], "rows": golden_screen("rootmod_composite_91")},
    },
    "mulwalk": {
        "direct": mulwalk_case(mulwalk.DIRECT),
        "loop": mulwalk_case(mulwalk.LOOP),
    },
    "pause_text": PAUSE,
}, ensure_ascii=False, indent=1))
