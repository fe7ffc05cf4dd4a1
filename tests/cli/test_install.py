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
         DOC + "copyright", DOC + "changelog.gz",
         "share/bash-completion/completions/mulwalk", "share/bash-completion/completions/rootmod",
         "share/zsh/vendor-completions/_mulwalk", "share/zsh/vendor-completions/_rootmod"]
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


def shlibdeps(programs):
    """The Depends that programs need: dpkg-shlibdeps's, or for a cross build
    cmake/shlibdeps.cmake's (tests/cli/test_packaging.py holds the two alike)."""
    if EMULATOR:
        result = subprocess.run([os.environ.get("CMAKE", "cmake"), "-DOBJDUMP=" + cache_value("CMAKE_OBJDUMP"),
                                 "-DARCH=arm64", "-DPROGRAMS=" + ";".join(programs), "-P",
                                 os.path.join(SOURCE, "cmake", "shlibdeps.cmake")], capture_output=True, text=True)
        expect(result.returncode == 0, "shlibdeps.cmake: %s" % result.stderr)
        return result.stderr.strip()
    return dpkg_shlibdeps(programs)


def dpkg_shlibdeps(programs):
    scratch = tempfile.mkdtemp(prefix="shlibdeps-")
    try:
        os.makedirs(os.path.join(scratch, "debian"))
        with open(os.path.join(scratch, "debian", "control"), "w", encoding="utf-8") as f:
            f.write("Source: x\n\nPackage: x\nArchitecture: any\n")
        result = subprocess.run(["dpkg-shlibdeps", "-O"] + programs, cwd=scratch, capture_output=True, text=True)
        expect(result.returncode == 0, "dpkg-shlibdeps: %s" % result.stderr)
        # Nothing at all for static programs, which need no library.
        out = result.stdout.strip()
        return out.split("=", 1)[1] if "=" in out else ""
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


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
        with open(os.path.join(BUILD, "texts", name + ".1"), "rb") as f:
            expect(packed == f.read(), "%s.1.gz holds the build's texts/%s.1" % (name, name))
        for installed, made in (("share/bash-completion/completions/" + name, name + ".bash"),
                                ("share/zsh/vendor-completions/_" + name, "_" + name)):
            with open(os.path.join(prefix, installed), "rb") as f, \
                    open(os.path.join(BUILD, "texts", made), "rb") as g:
                expect(f.read() == g.read(), "%s holds the build's texts/%s" % (installed, made))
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

    def test_the_readmes_install_and_uninstall(self):
        # The README's install lines strip the programs and need no sudo, and
        # its uninstall line takes away every file they put there.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        installs = re.findall(r"^    (cmake --install build\b[^#\n]*?)\s*(?:#.*)?$", readme, re.M)
        expect(installs and all("--strip" in line for line in installs), "the install lines: %r" % installs)
        expect(not re.search(r"^    sudo ", readme, re.M), "the README assumes sudo")
        uninstall = re.findall(r"^    (.*build/install_manifest\.txt)$", readme, re.M)
        expect(len(uninstall) == 1, "the uninstall line: %r" % uninstall)
        prefix = tempfile.mkdtemp(prefix="install-")
        try:
            args = re.sub(r" --prefix \S+", "", installs[0]).split()
            args[2] = BUILD
            check(args + ["--prefix", prefix], installs[0])
            for name in ("mulwalk", "rootmod"):
                sections = check(["readelf", "-S", os.path.join(prefix, "bin", name)], "readelf -S")
                expect(".debug_info" not in sections and ".symtab" not in sections, "%s is stripped" % name)
            expect_programs_run(os.path.join(prefix, "bin"))
            subprocess.run(["sh", "-c", uninstall[0].replace("build/", os.path.join(BUILD, ""))], check=True)
            left = [os.path.join(d, f) for d, _, files in os.walk(prefix) for f in files]
            expect(left == [], "left after the uninstall: %r" % left)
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
            # The Depends are the programs' own needs, computed: by
            # dpkg-shlibdeps, or for a cross build as it computes them; none
            # for static programs.
            depends = check(["dpkg-deb", "-f", package, "Depends"], "dpkg-deb -f").strip()
            wanted = "" if static else shlibdeps([os.path.join(BUILD, name) for name in ("mulwalk", "rootmod")])
            expect(depends == wanted, "the Depends: %r" % depends)
            # The description is the source package's.
            description = check(["dpkg-deb", "-f", package, "Description"], "dpkg-deb -f")
            with open(os.path.join(SOURCE, "debian", "control"), encoding="utf-8") as f:
                control = f.read()
            expect(("Description: " + description) in control, "the Description of debian/control:\n" + description)
            if EMULATOR:
                architecture = check(["dpkg-deb", "-f", package, "Architecture"], "dpkg-deb -f").strip()
                expect(architecture == "arm64", "a cross build packs for arm64, not %r" % architecture)
                expect(":arm64" not in depends and ("(>=" in depends) != static, "the Depends of arm64: %r" % depends)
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
        # With the target's readelf and objdump, by the names it calls them.
        tools = tempfile.mkdtemp(prefix="tools-")
        try:
            for tool in ("readelf", "objdump"):
                os.symlink(cache_value("CMAKE_" + tool.upper()), os.path.join(tools, tool))
            result = subprocess.run(["hardening-check", "--nocfprotection"] + programs, capture_output=True,
                                    text=True, env=dict(os.environ, PATH=tools + ":" + os.environ["PATH"]))
        finally:
            shutil.rmtree(tools, ignore_errors=True)
        report = result.stdout
        expect(result.returncode == 0 and result.stderr == "", "hardening-check:\n%s%s" % (report, result.stderr))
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

