"""Running the built programs without a terminal, for the command-line tests.

Every run has its own session (no controlling terminal, so /dev/tty cannot
be opened) and standard input from /dev/null: whatever a program does here it
does without a terminal.

A test is a test_* method of a ProgramTest class in a tests/cli/test_*.py
file: unittest finds it there (tests/run_unittest.py runs each file for
ctest). The programs and the build's facts come from the environment, as
CMake sets it for ctest, and are read here: MULWALK and ROOTMOD (the built
programs, or under an emulator scripts that start them), SOURCE_DIR,
BUILD_DIR, PROJECT_VERSION, EMULATOR, ADDR2LINE and CMAKE (the cmake that
configured the build), and TEXTS_DIR where the manual pages and completions
are not the build's.
"""

import os
import shlex
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from under_test import Failure, programs  # noqa: E402

# Failures point at the test's own line, not into the harness.
__unittest = True

SOURCE = os.environ.get("SOURCE_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
BUILD = os.environ.get("BUILD_DIR", "")
# The texts the build made from man/ (the manual pages, the completions), or
# those a package installed (TEXTS_DIR, debian/tests/cli).
TEXTS = os.environ.get("TEXTS_DIR") or os.path.join(BUILD, "texts")
VERSION = os.environ.get("PROJECT_VERSION", "")
# The command that runs a program of the build (empty unless cross built).
EMULATOR = shlex.split(os.environ.get("EMULATOR", ""))
ADDR2LINE = os.environ.get("ADDR2LINE", "")


class ProgramTest(unittest.TestCase):
    """Tests of the programs run without a terminal: self.programs maps each
    program's name to its path."""

    failureException = Failure
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.programs = programs()


class Run:
    def __init__(self, args, code, out, err):
        self.args, self.code, self.out, self.err = args, code, out, err

    def __repr__(self):
        return "%r: exit %d\n--- stdout\n%s--- stderr\n%s" % (self.args, self.code, self.out, self.err)


def run(args, env=None):
    """Runs a command without a terminal; gives its exit code and its output as text."""
    environment = dict(os.environ, LC_ALL="C.UTF-8")
    environment.update(env or {})
    result = subprocess.run(list(args), stdin=subprocess.DEVNULL, capture_output=True,
                            start_new_session=True, timeout=120, env=environment)
    return Run(list(args), result.returncode, result.stdout.decode("utf-8", errors="replace"),
               result.stderr.decode("utf-8", errors="replace"))


def expect(condition, message, run=None):
    if not condition:
        raise Failure(message + ("\n" + repr(run) if run is not None else ""))
