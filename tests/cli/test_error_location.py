"""The location in a run-time error report is meaningful: addr2line, given
the offset as the README says, names the statement that failed, and two
places give two locations."""

import os
import re
import subprocess

from cli import ADDR2LINE, BUILD, EMULATOR, Failure, ProgramTest, expect, run

REPORT = re.compile(r"^Runtime error (\d{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\.$")


def located(name, answers, code):
    """The report's offset and what addr2line says of it, inlined frames first."""
    program = os.path.join(BUILD, name)
    r = run(EMULATOR + [program] + answers)
    last = r.out.split("\n")[-2] if r.out.endswith("\n") else ""
    m = REPORT.match(last)
    expect(r.code == code and m and int(m.group(1)) == code, "%s %s: report %d" % (name, answers, code), r)
    offset = "0x" + m.group(2) + m.group(3)
    found = subprocess.run([ADDR2LINE, "-e", program, "-f", "-C", "-i", offset], capture_output=True,
                           check=True).stdout.decode()
    return offset, found


class ErrorLocation(ProgramTest):
    """addr2line, given a report's offset, names the failing statement."""

    def test_addr2line_names_the_failing_statement(self):
        if not ADDR2LINE or not os.path.exists(ADDR2LINE):
            self.skipTest("no addr2line for this target")
        # (program, answers, code, what addr2line must name)
        cases = [
            ("rootmod", ["abc", "17"], 106, ["rootmod::run()", "rootmod/driver.cpp"]),
            ("rootmod", ["5", "abc"], 106, ["rootmod::run()", "rootmod/driver.cpp"]),
            ("rootmod", ["5", "0"], 200, ["operator/", "rootmod::sqrt_mod", "rootmod/sqrt_mod.cpp"]),
            ("mulwalk", ["x", "1", "1", "1"], 106, ["mulwalk::enter_bounded", "mulwalk/prompts.cpp"]),
        ]
        offsets = {}
        for name, answers, code, names in cases:
            offset, found = located(name, answers, code)
            for needle in names:
                if needle not in found:
                    raise Failure("%s %s: addr2line %s gives\n%s\nwithout %r" % (name, answers, offset, found, needle))
            if "??" in found.split("\n")[1]:
                raise Failure("addr2line finds no line for %s:\n%s" % (offset, found))
            offsets[(name, tuple(answers))] = (offset, found)
        # The two questions of rootmod are two statements: two offsets, two lines.
        first, second = offsets[("rootmod", ("abc", "17"))], offsets[("rootmod", ("5", "abc"))]
        expect(first[0] != second[0] and first[1] != second[1],
               "the reads of a and of p are told apart: %r, %r" % (first, second))

