"""The layers of the source, as cmake/layers.txt draws them: every file
includes only headers of its own row and of the rows that row may link, and
only the platform and the displays reach the terminal (file descriptors,
termios, signals, escape sequences). CMake holds the link lines to the same
table at configure time (cmake/layers.cmake); this holds the headers, which a
link line cannot see, and shows that the link check refuses what the table
forbids."""

import os
import re
import shutil
import subprocess
import tempfile

from cli import SOURCE, ProgramTest, expect

TABLE = os.path.join(SOURCE, "cmake", "layers.txt")
FOLDERS = ("common", "mulwalk", "rootmod", "web")

TERMINAL_HEADERS = {"termios.h", "poll.h", "signal.h", "csignal", "sys/ioctl.h", "fcntl.h", "unistd.h"}
TERMINAL_FOLDERS = ("common/platform/", "common/displays/")
# What asks the operating system of the process itself stays in the platform,
# so that a port touches only its own folder there.
SYSTEM_HEADERS = {"dlfcn.h", "windows.h", "langinfo.h"}


def read_table(path):
    """The rows of the table: name -> (its sources, what it may link)."""
    rows = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            parts = [part.strip() for part in line.split("|")]
            expect(len(parts) == 3 and parts[0] not in rows, "%s:%d is not a new row: %s" % (path, number, line))
            rows[parts[0]] = (parts[1].split(), set(parts[2].split()))
    return rows


ROWS = read_table(TABLE)


def owners(path):
    """The rows path belongs to: those whose longest entry holds it."""
    found, longest = set(), -1
    for name, (entries, _) in ROWS.items():
        for entry in entries:
            if path == entry or path.startswith(entry + "/"):
                if len(entry) > longest:
                    found, longest = {name}, len(entry)
                elif len(entry) == longest:
                    found.add(name)
    return found


def sources(top):
    for folder in FOLDERS:
        for root, dirs, files in os.walk(os.path.join(top, folder)):
            dirs[:] = [d for d in dirs if d != "node_modules"]
            for name in files:
                if name.endswith((".cpp", ".hpp")):
                    yield os.path.relpath(os.path.join(root, name), top)


def text_of(path):
    with open(os.path.join(SOURCE, path), encoding="utf-8") as source:
        return source.read()


class Layers(ProgramTest):
    """Includes and terminal access by layer."""

    def test_the_rows_name_real_sources_and_what_they_link_is_rows_or_libraries(self):
        for name, (entries, links) in ROWS.items():
            expect(entries, "%s has no sources" % name)
            for entry in entries:
                expect(os.path.exists(os.path.join(SOURCE, entry)), "%s names %s, which is not there" % (name, entry))
            expect(name not in links, "%s links itself" % name)
        # The programs' dialogues run on whatever display they are given.
        for dialogue in ("residue", "mulwalk_core", "rootmod_core"):
            expect(not ROWS[dialogue][1] & {"displays", "platform", "program"},
                   "%s may link %s" % (dialogue, ROWS[dialogue][1]))
        # The sheets' choice of exercises is number theory and draws alone:
        # it runs the program only through the run the sheet's frame hands
        # it, and reads how that run ended (the outcome, at the bottom).
        expect(ROWS["exercises"][1] == {"ends"}, "exercises may link %s" % ROWS["exercises"][1])
        for chooser in ("mulwalk_exercises", "rootmod_exercises"):
            expect(ROWS[chooser][1] == {"exercises"}, "%s may link %s" % (chooser, ROWS[chooser][1]))
        expect("exercises" in ROWS["program"][1], "the sheets' frame links what the sheets share")

    def test_each_file_includes_only_its_row_and_what_that_may_link(self):
        checked = set()
        for path in sources(SOURCE):
            rows = owners(path)
            expect(rows, "%s is in no row of cmake/layers.txt" % path)
            for header in re.findall(r'^#include "([^"]+)"', text_of(path), re.M):
                targets = owners(header)
                expect(targets, "%s includes %s, which is in no row" % (path, header))
                # A file two rows compile may use only what both may.
                for row in rows:
                    allowed = {row} | ROWS[row][1]
                    expect(targets & allowed, "%s (of %s) includes %s, of %s; %s may link only %s"
                           % (path, row, header, " and ".join(sorted(targets)), row, " ".join(sorted(ROWS[row][1]))))
                checked.add(path.split("/")[0])
        expect(checked == set(FOLDERS), "includes were found in every folder (%s)" % sorted(checked))

    def test_only_the_platform_and_the_displays_reach_the_terminal(self):
        for path in sources(SOURCE):
            if path.startswith(TERMINAL_FOLDERS):
                continue
            text = text_of(path)
            for header in re.findall(r"^#include <([^>]+)>", text, re.M):
                expect(header not in TERMINAL_HEADERS, "%s includes <%s>" % (path, header))
            expect("\\x1b" not in text and "\\033" not in text, "%s writes an escape sequence" % path)

    def test_only_the_platform_asks_the_operating_system(self):
        for path in sources(SOURCE):
            if path.startswith("common/platform/"):
                continue
            for header in re.findall(r"^#include <([^>]+)>", text_of(path), re.M):
                expect(header not in SYSTEM_HEADERS, "%s includes <%s>" % (path, header))


# A scratch project with a library for every row, compiling one of its row's
# sources and taking its links from its row (all it allows), and a folder
# outside the layers, like tests/, that links them all. EXTRA adds a link from
# its first name to the rest, MOVED a source (a path from the top) to its
# first name; UNLINKED names a row whose library takes no links from the table.
SCRATCH = """cmake_minimum_required(VERSION 3.25)
project(scratch CXX)
include({source}/cmake/layers.cmake)
set(LAYERS_TABLE {table})
cmake_language(DEFER CALL layers_check TABLE {table} ROOT {source} OUTSIDE above)
{rows}
add_subdirectory(above)
if(EXTRA)
  list(POP_FRONT EXTRA from)
  if(NOT TARGET ${{from}})
    add_library(${{from}} STATIC {source}/common/ends/program_end.cpp)
  endif()
  target_link_libraries(${{from}} PRIVATE ${{EXTRA}})
endif()
if(MOVED)
  list(POP_FRONT MOVED to)
  target_sources(${{to}} PRIVATE {source}/${{MOVED}})
endif()
"""
ABOVE = """add_library(above STATIC {source}/tests/support/recording.cpp)
target_link_libraries(above PRIVATE {names} dl)
"""


def one_source(entry):
    """A C++ source of a row's entry: the file itself, or the first in the folder."""
    if os.path.isfile(os.path.join(SOURCE, entry)):
        return entry
    for root, dirs, files in sorted(os.walk(os.path.join(SOURCE, entry))):
        for name in sorted(files):
            if name.endswith(".cpp"):
                return os.path.relpath(os.path.join(root, name), SOURCE)
    raise AssertionError("no source in %s" % entry)


class LinkCheck(ProgramTest):
    """The configure-time check of the link lines refuses every link the table does not name."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.cmake = os.environ.get("CMAKE") or shutil.which("cmake")
        cls.scratch = tempfile.TemporaryDirectory(prefix="layers-")
        project = os.path.join(cls.scratch.name, "project")
        os.makedirs(os.path.join(project, "above"))
        rows = []
        for name, (entries, links) in ROWS.items():
            rows.append("add_library(%s STATIC %s)" % (name, os.path.join(SOURCE, one_source(entries[0]))))
            rows.append('if(NOT UNLINKED STREQUAL "%s")\n  layers_link(%s)\nendif()' % (name, name))
            system = sorted(link for link in links if link not in ROWS)
            if system:
                rows.append("target_link_libraries(%s PUBLIC %s)" % (name, " ".join(system)))
        rows = "\n".join(rows)
        with open(os.path.join(project, "CMakeLists.txt"), "w", encoding="utf-8") as out:
            out.write(SCRATCH.format(source=SOURCE, table=TABLE, rows=rows))
        with open(os.path.join(project, "above", "CMakeLists.txt"), "w", encoding="utf-8") as out:
            out.write(ABOVE.format(source=SOURCE, names=" ".join(ROWS)))
        cls.project = project

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()
        super().tearDownClass()

    def configure(self, extra="", moved="", unlinked=""):
        """Configures the scratch project, with one more link (extra) or source
        (moved), or a row's library linked by hand (unlinked)."""
        build = os.path.join(self.scratch.name, "build")
        result = subprocess.run([self.cmake, "-S", self.project, "-B", build, "-DEXTRA=" + extra,
                                 "-DMOVED=" + moved, "-DUNLINKED=" + unlinked], capture_output=True, text=True,
                                timeout=120)
        return result.returncode, " ".join((result.stdout + result.stderr).split())

    def test_what_the_table_allows_configures(self):
        code, out = self.configure()
        expect(code == 0, "the allowed links were refused: %s" % out)

    def test_a_forbidden_link_is_refused(self):
        for extra, said in [
            # Sideways and upward between the layers.
            ("platform;console", "platform links console"),
            ("platform;numbers", "platform links numbers"),
            ("console;numbers", "console links numbers"),
            # One program's dialogue on another's, or on a display, the platform, the plumbing.
            ("mulwalk_core;rootmod_core", "mulwalk_core links rootmod_core"),
            ("rootmod_core;displays", "rootmod_core links displays"),
            ("residue;platform", "residue links platform"),
            ("mulwalk_core;program", "mulwalk_core links program"),
            # The sheets' choice on the numbers or the plumbing, what they share on the frame.
            ("rootmod_exercises;numbers", "rootmod_exercises links numbers"),
            ("mulwalk_exercises;program", "mulwalk_exercises links program"),
            ("exercises;console", "exercises links console"),
            # Whatever is not a row: a test's library, a system library.
            ("ends;above", "ends links above"),
            ("console;dl", "console links dl"),
            # A library of the layers' folders without a row of its own.
            ("stray;ends", "stray has no row"),
        ]:
            code, out = self.configure(extra)
            expect(code != 0 and said in out, "%s was not refused as '%s': exit %d, %s" % (extra, said, code, out))
        code, out = self.configure()
        expect(code == 0, "the scratch project did not configure again: %s" % out)

    def test_the_links_are_the_table(self):
        # A row's library must take its links from the table: one linked by
        # hand, even as its row allows, is refused, so that the table stays
        # the only place the links are written.
        code, out = self.configure(extra="displays;console;platform", unlinked="displays")
        expect(code != 0 and "displays takes no links from" in out and "layers_link(displays)" in out,
               "a library linked by hand was not refused: exit %d, %s" % (code, out))
        code, out = self.configure()
        expect(code == 0, "the scratch project did not configure again: %s" % out)

    def test_a_source_outside_its_row_is_refused(self):
        # The folder to library mapping is the table's too: a dialogue compiling
        # another's source, or a display's, is as good as linking it.
        for moved, said in [
            ("mulwalk_core;rootmod/driver.cpp", "mulwalk_core compiles rootmod/driver.cpp"),
            ("rootmod_core;common/displays/plain_display.cpp",
             "rootmod_core compiles common/displays/plain_display.cpp"),
            ("console;common/ends/program_end.cpp", "console compiles common/ends/program_end.cpp"),
        ]:
            code, out = self.configure(moved=moved)
            expect(code != 0 and said in out, "%s was not refused as '%s': exit %d, %s" % (moved, said, code, out))
