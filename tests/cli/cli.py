"""Running the built programs without a terminal, for the command-line tests.

Every run has its own session (no controlling terminal, so /dev/tty cannot
be opened) and standard input from /dev/null: whatever a program does here it
does without a terminal. Each test script takes the two programs' paths as
arguments, as ctest passes them (wrapper scripts under an emulator).
"""

import os
import subprocess
import sys
import traceback


class Failure(AssertionError):
    pass


def programs():
    if len(sys.argv) != 3:
        sys.exit("usage: %s <mulwalk> <rootmod>" % sys.argv[0])
    return {"mulwalk": os.path.abspath(sys.argv[1]), "rootmod": os.path.abspath(sys.argv[2])}


class Run:
    def __init__(self, args, code, out, err):
        self.args, self.code, self.out, self.err = args, code, out, err

    def __repr__(self):
        return "%r: exit %d\n--- stdout\n%s--- stderr\n%s" % (self.args, self.code, self.out, self.err)


def run(args, env=None):
    """Runs a command without a terminal; gives its exit code and its output as text."""
    result = subprocess.run(list(args), stdin=subprocess.DEVNULL, capture_output=True,
                            start_new_session=True, timeout=120,
                            env=dict(os.environ, **(env or {})))
    return Run(list(args), result.returncode, result.stdout.decode("utf-8", errors="replace"),
               result.stderr.decode("utf-8", errors="replace"))


def expect(condition, message, run=None):
    if not condition:
        raise Failure(message + ("\n" + repr(run) if run is not None else ""))


def run_tests(tests):
    """Runs each test(programs) in turn; reports and exits non-zero on any failure."""
    paths = programs()
    failed = 0
    for test in tests:
        try:
            test(paths)
        except Exception as e:
            failed += 1
            print("FAIL %s" % test.__name__)
            if isinstance(e, Failure):
                print(str(e))
            else:
                traceback.print_exc(file=sys.stdout)
        else:
            print("ok   %s" % test.__name__)
        sys.stdout.flush()
    print("%d of %d failed" % (failed, len(tests)) if failed else "all %d passed" % len(tests))
    sys.exit(1 if failed else 0)
