"""Every test of the build has a time limit of its own, well under ctest's
1500 s, so that a hang (a key the program waits for that never comes) fails
within minutes: the GoogleTest cases, one ctest test each, and the Python
files alike (tests/CMakeLists.txt sets them)."""

import json
import os
import subprocess

from cli import BUILD, ProgramTest, expect

# The longest limit any test may have: the GoogleTest cases' under qemu.
LONGEST = 600


class TimeLimits(ProgramTest):

    def test_every_test_has_a_limit(self):
        ctest = os.path.join(os.path.dirname(os.environ.get("CMAKE", "cmake")), "ctest")
        listing = subprocess.run([ctest if os.path.exists(ctest) else "ctest", "--show-only=json-v1"],
                                 cwd=BUILD, capture_output=True, text=True, timeout=120)
        expect(listing.returncode == 0, "ctest --show-only failed: %s" % listing.stderr)
        tests = json.loads(listing.stdout)["tests"]
        expect(any(test["name"] == "cli.test_time_limits" for test in tests), "this file is not among the tests")
        expect(any("." in test["name"] and not test["name"].startswith(("cli.", "tty."))
                   for test in tests), "no GoogleTest case among the tests")
        without = []
        for test in tests:
            limits = [p["value"] for p in test.get("properties", []) if p["name"] == "TIMEOUT"]
            if not limits or not 0 < float(limits[0]) <= LONGEST:
                without.append("%s: %s" % (test["name"], limits[0] if limits else "none"))
        expect(not without, "%d of %d tests without a limit of at most %d s:\n  %s"
               % (len(without), len(tests), LONGEST, "\n  ".join(without[:20])))
