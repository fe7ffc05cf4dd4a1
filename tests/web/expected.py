"""Prints, as JSON, the screens that the real-terminal tests expect, turned
into what the page's terminal must show: there the program starts on row 1 of
an empty 80x25 terminal, with no shell rows above it and no prompt after it.
The browser tests hold the page against these, so that both kinds of test
check one set of screens."""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tty"))

import test_mulwalk_screens as mulwalk  # noqa: E402
import test_rootmod_screens as rootmod  # noqa: E402


def mulwalk_case(case):
    """The rows (scrollback and screen) at every pause and at the end."""
    d, a, b, m = case["answers"]
    # The screen for d, which the second clear sends into the scrollback.
    before = mulwalk.FIRST_ROWS[1:] + ["where d = " + d]
    written = mulwalk.Written(mulwalk.question_rows(d, a, b, m))
    pauses = []
    for row in case["rows"]:
        if row != mulwalk.PAUSE:
            written.write(row)
            continue
        screen = written.pause_screen()
        pauses.append(mulwalk.strip_trailing_empty(before + written.rows[:written.top] + screen))
    return {"answers": list(case["answers"]), "pauses": pauses, "end": before + written.rows}


print(json.dumps({
    "rootmod": {
        "root_of_2_mod_17": {"answers": ["2", "17"], "rows": rootmod.SQUARE_ROOT_OF_2_MOD_17},
        "composite_91": {"answers": ["2", "91"], "rows": rootmod.COMPOSITE_91},
    },
    "mulwalk": {
        "direct": mulwalk_case(mulwalk.DIRECT),
        "loop": mulwalk_case(mulwalk.LOOP),
    },
    "pause_text": mulwalk.PAUSE_TEXT,
}, ensure_ascii=False, indent=1))
