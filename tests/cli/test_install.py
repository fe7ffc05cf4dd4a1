"""Installing: `cmake --install` into a scratch prefix puts both programs,
both manual pages (compressed), the copyright file and the changelog where
GNUInstallDirs and Debian's policy say, and the installed programs run;
`cpack -G DEB` builds a package holding the same files, whose programs run
once unpacked, on which lintian reports no error or warning, and whose
programs hardening-check passes. The Debian package links the shared
runtime (STATIC_CXX_RUNTIME=OFF); in the install build, whose programs are
static PIEs, hardening-check and lintian take a program without a dynamic
loader for a shared library, so there the same features are read off the
programs' headers and symbols instead."""

import gzip
import os
import re
import shutil
import subprocess
import tempfile

from cli import BUILD, EMULATOR, SOURCE, VERSION, Failure, ProgramTest, expect, run
from test_options import version_text

DOC = "share/doc/numtheory-console/"
FILES = ["bin/mulwalk", "bin/rootmod", "share/man/man1/mulwalk.1.gz", "share/man/man1/rootmod.1.gz",
         DOC + "copyright", DOC + "changelog.gz"]
# The Maintainer a build has unless its packager sets PACKAGE_MAINTAINER: lintian
# rightly calls its address bogus, and CI sets a real-looking one.
PLACEHOLDER_HOST = "@localhost>"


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


def readelf(args, program):
    return check(["readelf", "-W"] + args + [program], "readelf")


def static_program(program):
    """Whether the program is linked statically: no dynamic loader named."""
    return "INTERP" not in readelf(["-l"], program)


def cache_value(name):
    """A setting of the build under test, from its CMakeCache.txt."""
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def expect_documents(prefix):
    """The manual pages are the sources compressed; the copyright file is
    machine-readable and carries LICENSE's text; the changelog is for this
    version."""
    for name in ("mulwalk", "rootmod"):
        with gzip.open(os.path.join(prefix, "share/man/man1/%s.1.gz" % name), "rb") as f:
            packed = f.read()
        with open(os.path.join(SOURCE, "man", name + ".1"), "rb") as f:
            expect(packed == f.read(), "%s.1.gz holds man/%s.1" % (name, name))
    with open(os.path.join(prefix, DOC + "copyright"), encoding="utf-8") as f:
        copyright_file = f.read()
    with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
        licence = f.read().split("\n\n", 2)[2]  # after the title and the copyright line
    expect(copyright_file.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"),
           "a DEP-5 copyright file:\n" + copyright_file)
    expect("Copyright: 2026 The mulwalk and rootmod authors\nLicense: Expat\n" in copyright_file,
           "the copyright file names the holder and the licence:\n" + copyright_file)
    body = [line[1:] if line != " ." else "" for line in copyright_file.split("License: Expat\n")[-1].splitlines()]
    expect("\n".join(body).strip() == licence.strip(), "the copyright file carries LICENSE's text")
    with gzip.open(os.path.join(prefix, DOC + "changelog.gz"), "rt", encoding="utf-8") as f:
        first = f.readline()
    expect(first.startswith("numtheory-console (%s) " % VERSION), "the changelog's entry: %r" % first)


class Install(ProgramTest):
    """Installing into a prefix and packing a Debian package."""

    def test_install_into_a_scratch_prefix(self):
        prefix = tempfile.mkdtemp(prefix="install-")
        try:
            check(["cmake", "--install", BUILD, "--prefix", prefix], "cmake --install")
            installed = sorted(os.path.relpath(os.path.join(d, f), prefix)
                               for d, _, files in os.walk(prefix) for f in files)
            expect(installed == sorted(FILES), "installed files: %r" % installed)
            expect_documents(prefix)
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
            static = static_program(os.path.join(BUILD, "rootmod"))
            fields = check(["dpkg-deb", "-f", package, "Package", "Version", "Depends"], "dpkg-deb -f")
            expect("Version: %s" % VERSION in fields and ("libc6" in fields) != static,
                   "package fields (static programs need nothing): \n" + fields)
            if EMULATOR:
                architecture = check(["dpkg-deb", "-f", package, "Architecture"], "dpkg-deb -f").strip()
                expect(architecture == "arm64", "a cross build packs for arm64, not %r" % architecture)
            root = os.path.join(scratch, "root")
            check(["dpkg-deb", "-x", package, root], "dpkg-deb -x")
            expect_programs_run(os.path.join(root, "usr", "bin"))
            expect_documents(os.path.join(root, "usr"))
            packed = [os.path.join(root, "usr", "bin", name) for name in ("mulwalk", "rootmod")]
            self.expect_lintian_clean(package, static)
            if static:
                self.expect_static_hardened(packed)
            else:
                self.expect_hardened(packed)
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def expect_lintian_clean(self, package, static):
        if not shutil.which("lintian"):
            return
        maintainer = check(["dpkg-deb", "-f", package, "Maintainer"], "dpkg-deb -f").strip()
        tags = []
        if maintainer.endswith(PLACEHOLDER_HOST):
            tags += ["bogus-mail-host", "bogus-mail-host-in-debian-changelog"]
        if static:
            # A static PIE is a shared object without a loader to lintian.
            tags += ["shared-library-lacks-prerequisites"]
        suppress = ["--suppress-tags", ",".join(tags)] if tags else []
        # Errors and warnings only; --fail-on makes either fail the run.
        report = check(["lintian", "--no-cfg", "--fail-on", "error,warning", "--display-level", ">=warning",
                        "--allow-root"] + suppress + [package], "lintian")
        tags = [line for line in report.splitlines() if line[:2] in ("E:", "W:")]
        expect(tags == [], "lintian on %s:\n%s" % (os.path.basename(package), report))

    def expect_hardened(self, programs):
        if not shutil.which("hardening-check") or cache_value("HARDENING") != "ON":
            return  # the sanitizers' and the fuzzers' builds bring their own checks instead
        # Not control flow protection: Debian 12's C start files are not
        # marked for it, so no program linked with them is.
        # Its exit status says that none lacks; the features asked for are each there.
        report = check(["hardening-check", "--nocfprotection"] + programs, "hardening-check")
        for feature in ("Position Independent Executable", "Stack protected", "Fortify Source functions",
                        "Read-only relocations", "Immediate binding"):
            found = re.findall(r"^ %s: (\w+)" % feature, report, re.M)
            expect(found == ["yes"] * len(programs), "hardening-check: %s\n%s" % (feature, report))
        expect(": no" not in report.replace("Control flow integrity: no", ""), "hardening-check:\n" + report)

    def expect_static_hardened(self, programs):
        """What hardening-check asks of a program, for static PIEs: position
        independent, read-only relocations bound at once (off the packed
        programs' headers), and the stack protector and fortified functions
        called (off the symbols of the build's own, which are not stripped)."""
        if cache_value("HARDENING") != "ON":
            return
        for program in programs:
            expect(readelf(["-h"], program).count("DYN (Position-Independent Executable file)") == 1,
                   "%s is a PIE" % program)
            dynamic = readelf(["-d"], program)
            expect("GNU_RELRO" in readelf(["-l"], program), "%s has read-only relocations" % program)
            expect(re.search(r"\(FLAGS_1\).*\bNOW\b.*\bPIE\b", dynamic) is not None,
                   "%s is bound at once and position independent:\n%s" % (program, dynamic))
        for name in ("mulwalk", "rootmod"):
            symbols = set(re.findall(r" (\w+)$", readelf(["-s"], os.path.join(BUILD, name)), re.M))
            expect("__stack_chk_fail" in symbols, "%s is stack protected" % name)
            # A checked form (__memcpy_chk, __snprintf_chk, ...) is linked in
            # only for a fortified call; the C library's own variants of them
            # bear suffixes after _chk.
            fortified = [s for s in symbols if re.fullmatch(r"__\w+_chk", s)]
            expect(fortified != [], "%s calls fortified functions" % name)

