"""scripts/run.sh from a clean build folder: the first run says on stderr what
it does, configures once and builds only the program asked for; a later run
builds nothing, says nothing and passes the arguments on."""

import os
import shutil
import tempfile

from cli import EMULATOR, SOURCE, ProgramTest, expect, run


class RunScript(ProgramTest):
    """scripts/run.sh from a clean build folder, then warm."""

    def test_run_script(self):
        if EMULATOR:
            # CMake leaves this file out of a cross build.
            self.skipTest("a cross build: run.sh builds for this machine")
        build = tempfile.mkdtemp(prefix="run-")
        try:
            script = os.path.join(SOURCE, "scripts", "run.sh")
            env = {"BUILD_DIR": build}
            first = run([script, "rootmod", "2", "17"], env=env)
            expect(first.code == 0, "the first run builds and starts rootmod", first)
            expect("configuring" in first.err and "building rootmod" in first.err,
                   "the first run says what it does", first)
            expect(first.out == run([self.programs["rootmod"], "2", "17"]).out, "the arguments went to rootmod", first)
            expect(not os.path.exists(os.path.join(build, "mulwalk")), "only rootmod was built")
            cache = os.path.join(build, "CMakeCache.txt")
            configured = os.stat(cache).st_mtime_ns

            again = run([script, "rootmod", "--version"], env=env)
            expect(again.code == 0 and again.err == "" and again.out.startswith("rootmod "),
                   "a warm run is quiet and passes its arguments on", again)
            expect(os.stat(cache).st_mtime_ns == configured, "a warm run does not configure again")

            # Another program: built in the same folder, without configuring.
            other = run([script, "mulwalk", "--version"], env=env)
            expect(other.code == 0 and other.out.startswith("mulwalk "), "mulwalk from the same folder", other)
            expect(os.stat(cache).st_mtime_ns == configured, "nor for another program")

            bad = run([script, "nosuch"], env=env)
            expect(bad.code == 2 and "usage" in bad.err, "an unknown program: usage, status 2", bad)
        finally:
            shutil.rmtree(build, ignore_errors=True)

