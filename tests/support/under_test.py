"""What both Python harnesses share (tests/cli/cli.py, tests/tty/harness.py):
the programs under test, as the environment names them, and the failure a
test raises."""

import os

# Failures point at the test's own line, not into the harness.
__unittest = True


class Failure(AssertionError):
    pass


def programs():
    """The two programs under test, from MULWALK and ROOTMOD, as absolute
    paths (a test may start them from a folder of its own)."""
    found = {name: os.environ.get(name.upper(), "") for name in ("mulwalk", "rootmod")}
    missing = [name.upper() for name, path in found.items() if not path]
    if missing:
        raise Failure("%s not set: the paths of the programs under test come from the environment, "
                      "as ctest sets it" % " and ".join(missing))
    return {name: os.path.abspath(path) for name, path in found.items()}
