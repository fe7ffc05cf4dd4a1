"""What a distribution's packager meets: the build keeps a _FORTIFY_SOURCE the
flags set, builds in a folder with a blank in its name, computes a cross
package's Depends as dpkg-shlibdeps does; scripts/release.sh refuses what
cannot be a release (no maintainer, no git commit) before building anything,
and archives the sources with the modes a tarball should have; the source
package (debian/) is of this version."""

import os
import re
import shutil
import subprocess
import tarfile
import tempfile

from cli import BUILD, EMULATOR, SOURCE, VERSION, ProgramTest, expect
from test_install import cache_value, dpkg_shlibdeps

CMAKE = os.environ.get("CMAKE") or shutil.which("cmake")
RELEASE = os.path.join(SOURCE, "scripts", "release.sh")


def copy_of_the_sources(into):
    """The source tree without builds, git's data or node's modules."""
    # The builds are the top folders build*; a source may be named so too (builder.cpp).
    shutil.copytree(SOURCE, into, symlinks=True,
                    ignore=lambda folder, names: [n for n in names if n in (".git", "node_modules", "__pycache__") or
                                                  (n.startswith("build") and os.path.samefile(folder, SOURCE))])


class Build(ProgramTest):
    """Configuring and building the way packagers do."""

    def setUp(self):
        if EMULATOR:
            self.skipTest("a cross build: these configure for this machine")
        self.scratch = tempfile.mkdtemp(prefix="packaging-")

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def configure_and_build(self, source, build, *args):
        result = subprocess.run([CMAKE, "-S", source, "-B", build, "-DBUILD_TESTING=OFF"] + list(args),
                                capture_output=True, text=True, timeout=300)
        expect(result.returncode == 0, "configure: %s%s" % (result.stdout, result.stderr))
        # One small library: every source meets the same flags.
        result = subprocess.run([CMAKE, "--build", build, "--target", "ends", "--verbose"], capture_output=True,
                                text=True, timeout=300)
        expect(result.returncode == 0, "build: %s%s" % (result.stdout, result.stderr))
        return result.stdout + result.stderr

    def test_a_distributions_fortify_level_is_kept(self):
        # Debian's dpkg-buildflags give -D_FORTIFY_SOURCE=2, newer ones 3:
        # defined again by the build, it would be redefined in every file.
        out = self.configure_and_build(SOURCE, os.path.join(self.scratch, "build"), "-DWARNINGS_AS_ERRORS=ON",
                                       "-DHARDENING=ON", "-DCMAKE_CXX_FLAGS=-D_FORTIFY_SOURCE=3")
        expect("redefined" not in out and out.count("_FORTIFY_SOURCE") >= 1, "the build:\n" + out)
        expect("-D_FORTIFY_SOURCE=2" not in out, "the build sets its own level beside the flags':\n" + out)

    def test_a_folder_with_a_blank(self):
        source = os.path.join(self.scratch, "with blank", "src")
        copy_of_the_sources(source)
        build = os.path.join(self.scratch, "with blank", "build")
        self.configure_and_build(source, build, "-DFILE_PREFIX_MAP=ON")
        with open(os.path.join(build, "common", "ends", "libends.a"), "rb") as f:
            expect(b"with blank" not in f.read(), "the folders' names are mapped out of the objects")


class Depends(ProgramTest):
    """cmake/shlibdeps.cmake, which computes a cross package's Depends."""

    def test_as_dpkg_shlibdeps_computes_them(self):
        if EMULATOR or not shutil.which("dpkg-shlibdeps"):
            self.skipTest("dpkg-shlibdeps reads only this machine's programs")
        if cache_value("SANITIZE") == "ON":
            # Their runtimes (libasan, libubsan) are no package's Depends.
            self.skipTest("a sanitizer build is never packed")
        arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
        programs = [os.path.join(BUILD, name) for name in ("mulwalk", "rootmod")]
        result = subprocess.run([CMAKE, "-DOBJDUMP=" + (cache_value("CMAKE_OBJDUMP") or "objdump"), "-DARCH=" + arch,
                                 "-DPROGRAMS=" + ";".join(programs), "-P",
                                 os.path.join(SOURCE, "cmake", "shlibdeps.cmake")], capture_output=True, text=True)
        expect(result.returncode == 0, "shlibdeps.cmake: %s" % result.stderr)
        expect(result.stderr.strip() == dpkg_shlibdeps(programs),
               "shlibdeps.cmake says %r, dpkg-shlibdeps %r" % (result.stderr.strip(), dpkg_shlibdeps(programs)))


class Release(ProgramTest):
    """scripts/release.sh's refusals and its source tarball."""

    def release(self, cwd_script, env=None, args=()):
        environment = {k: v for k, v in os.environ.items() if k != "PACKAGE_MAINTAINER"}
        environment.update(env or {})
        return subprocess.run(["bash", cwd_script] + list(args), capture_output=True, text=True, env=environment,
                              timeout=60, stdin=subprocess.DEVNULL)

    def test_no_release_without_a_maintainer(self):
        if not os.path.isdir(os.path.join(SOURCE, ".git")) and not os.path.isfile(os.path.join(SOURCE, ".git")):
            self.skipTest("not a git clone")
        for maintainer in (None, "numtheory-console maintainers <maintainers@localhost>"):
            result = self.release(RELEASE, {"PACKAGE_MAINTAINER": maintainer} if maintainer else {},
                                  ["/nonexistent/dist"])
            expect(result.returncode == 1 and "no release without a maintainer" in result.stderr
                   and "PACKAGE_MAINTAINER" in result.stderr, "release.sh without a maintainer: %r" % (result,))

    def test_from_a_source_tarball_it_says_what_is_needed(self):
        scratch = tempfile.mkdtemp(prefix="tarball-")
        try:
            copy_of_the_sources(os.path.join(scratch, "src"))
            result = self.release(os.path.join(scratch, "src", "scripts", "release.sh"),
                                  {"PACKAGE_MAINTAINER": "A Packager <a@example.org>", "GIT_CEILING_DIRECTORIES":
                                   scratch})
            expect(result.returncode == 1 and "not a git repository" not in result.stderr
                   and "git clone" in result.stderr, "release.sh in a tarball's sources: %r" % (result,))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def test_the_source_tarball_has_the_modes_of_a_tarball(self):
        if not shutil.which("git") or subprocess.run(["git", "-C", SOURCE, "rev-parse", "HEAD"],
                                                     capture_output=True).returncode != 0:
            self.skipTest("not a git clone")
        scratch = tempfile.mkdtemp(prefix="sources-")
        try:
            # Whatever the caller's umask.
            result = subprocess.run(["bash", "-c", 'umask 002; exec "$0" --sources "$1"', RELEASE, scratch],
                                    capture_output=True, text=True, timeout=120)
            expect(result.returncode == 0, "release.sh --sources: %r" % (result,))
            with tarfile.open(os.path.join(scratch, "numtheory-console-%s.tar.gz" % VERSION)) as archive:
                modes = {member.name: member.mode for member in archive.getmembers() if not member.issym()}
            odd = {name: oct(mode) for name, mode in modes.items() if mode not in (0o644, 0o755)}
            expect(modes and not odd, "files of other modes than 0644 and 0755: %r" % sorted(odd.items())[:5])
            expect(modes["numtheory-console-%s/scripts/release.sh" % VERSION] == 0o755
                   and modes["numtheory-console-%s/README.md" % VERSION] == 0o644, "the scripts run, the rest not")
        finally:
            shutil.rmtree(scratch, ignore_errors=True)


class SourcePackage(ProgramTest):
    """debian/: of this version, and buildable as a distribution builds it
    (scripts/debian.sh, which CI runs: dpkg-buildpackage, lintian, the
    autopkgtest)."""

    def test_of_this_version(self):
        with open(os.path.join(SOURCE, "debian", "changelog"), encoding="utf-8") as f:
            first = f.readline()
        expect(re.match(r"^numtheory-console \(%s\) " % re.escape(VERSION), first),
               "debian/changelog's entry is not for %s: %r" % (VERSION, first))
        with open(os.path.join(SOURCE, "debian", "source", "format"), encoding="utf-8") as f:
            expect(f.read() == "3.0 (native)\n", "a native source package, its version the project's")
        for script in ("rules", "tests/cli"):
            expect(os.access(os.path.join(SOURCE, "debian", script), os.X_OK), "debian/%s runs" % script)
