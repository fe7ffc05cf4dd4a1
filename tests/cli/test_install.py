"""Installing: `cmake --install` into a scratch prefix puts both programs and
both manual pages where GNUInstallDirs says, and the installed programs run;
`cpack -G DEB` builds a package holding the same files, whose programs run
once unpacked."""

import os
import shutil
import subprocess
import tempfile

from cli import BUILD, EMULATOR, VERSION, Failure, ProgramTest, expect, run
from test_options import version_text

FILES = ["bin/mulwalk", "bin/rootmod", "share/man/man1/mulwalk.1", "share/man/man1/rootmod.1"]


def check(args, what):
    result = subprocess.run(args, capture_output=True)
    if result.returncode != 0:
        raise Failure("%s failed (%d): %s\n%s" % (what, result.returncode, " ".join(args),
                                                  (result.stdout + result.stderr).decode(errors="replace")))
    return result.stdout.decode(errors="replace")


def expect_programs_run(bin_dir):
    for name in ("mulwalk", "rootmod"):
        program = os.path.join(bin_dir, name)
        expect(os.access(program, os.X_OK), "%s is executable" % program)
        r = run(EMULATOR + [program, "--version"])
        expect((r.code, r.out) == (0, version_text(name)), "the installed %s runs" % name, r)
    # Print mode from the installed program: the worked example's answer line.
    r = run(EMULATOR + [os.path.join(bin_dir, "rootmod"), "2", "17"])
    expect(r.code == 0 and r.out.split("\n")[-2] == "6\u00b2 \u2261 2 (mod 17)",
           "the installed rootmod answers 2 modulo 17", r)
    r = run(EMULATOR + [os.path.join(bin_dir, "mulwalk"), "2", "1234", "-5678", "97"])
    expect(r.code == 0 and r.out.split("\n")[-2] == "1234*-5678 \u2261 46 (mod 97)",
           "the installed mulwalk reduces 1234*-5678 modulo 97", r)


class Install(ProgramTest):
    """Installing into a prefix and packing a Debian package."""

    def test_install_into_a_scratch_prefix(self):
        prefix = tempfile.mkdtemp(prefix="install-")
        try:
            check(["cmake", "--install", BUILD, "--prefix", prefix], "cmake --install")
            installed = sorted(os.path.relpath(os.path.join(d, f), prefix)
                               for d, _, files in os.walk(prefix) for f in files)
            expect(installed == sorted(FILES), "installed files: %r" % installed)
            expect_programs_run(os.path.join(prefix, "bin"))
        finally:
            shutil.rmtree(prefix, ignore_errors=True)

    def test_debian_package(self):
        if not shutil.which("dpkg-deb"):
            self.skipTest("no dpkg-deb here: the package is not built")
        scratch = tempfile.mkdtemp(prefix="cpack-")
        try:
            check(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", scratch],
                  "cpack -G DEB")
            packages = [f for f in os.listdir(scratch) if f.endswith(".deb")]
            expect(len(packages) == 1, "one package: %r" % packages)
            package = os.path.join(scratch, packages[0])
            listing = check(["dpkg-deb", "-c", package], "dpkg-deb -c")
            files = sorted(line.split()[-1] for line in listing.splitlines() if not line.startswith("d"))
            expect(files == sorted("./usr/" + f for f in FILES), "package files: %r" % files)
            fields = check(["dpkg-deb", "-f", package, "Package", "Version", "Depends"], "dpkg-deb -f")
            expect("Version: %s" % VERSION in fields and "libc6" in fields, "package fields:\n" + fields)
            if EMULATOR:
                architecture = check(["dpkg-deb", "-f", package, "Architecture"], "dpkg-deb -f").strip()
                expect(architecture == "arm64", "a cross build packs for arm64, not %r" % architecture)
            root = os.path.join(scratch, "root")
            check(["dpkg-deb", "-x", package, root], "dpkg-deb -x")
            expect_programs_run(os.path.join(root, "usr", "bin"))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

