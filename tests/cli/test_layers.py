"""The layers of the source, as the folders draw them: every file includes only
headers of its own layer and those below, and only the platform and the
displays reach the terminal (file descriptors, termios, signals, escape
sequences). The link graph keeps the libraries' order at configure time; this
keeps the headers', which a link line cannot see."""

import os
import re

from cli import SOURCE, ProgramTest, expect

# Each folder and the layers it may include from, its own among them.
BELOW = {
    "common/ends": {"common/ends"},
    "common/console": {"common/console", "common/ends"},
    "common/numbers": {"common/numbers", "common/console", "common/ends"},
    "common/platform": {"common/platform"},
    "common/displays": {"common/displays", "common/console", "common/platform", "common/ends"},
    "common/program": {"common/program", "common/displays", "common/numbers", "common/console",
                       "common/platform", "common/ends"},
}
DIALOGUE = {"common/numbers", "common/console", "common/ends"}
BELOW["rootmod/residue"] = DIALOGUE | {"rootmod/residue"}
BELOW["rootmod"] = DIALOGUE | {"rootmod", "rootmod/residue"}
BELOW["mulwalk"] = DIALOGUE | {"mulwalk"}
# A program's main stands above the command line.
MAINS = {"mulwalk/main.cpp", "rootmod/main.cpp"}

TERMINAL_HEADERS = {"termios.h", "poll.h", "signal.h", "csignal", "sys/ioctl.h", "fcntl.h", "unistd.h"}
TERMINAL_FOLDERS = ("common/platform/", "common/displays/")
# What asks the operating system of the process itself stays in the platform,
# so that a port touches only its own folder there.
SYSTEM_HEADERS = {"dlfcn.h", "windows.h", "langinfo.h"}


def layer_of(path):
    """The folder of BELOW that holds path: the longest that is its prefix."""
    folders = [f for f in BELOW if path.startswith(f + "/")]
    return max(folders, key=len) if folders else None


def sources(top):
    for folder in ("common", "mulwalk", "rootmod"):
        for root, _, files in os.walk(os.path.join(top, folder)):
            for name in files:
                if name.endswith((".cpp", ".hpp")):
                    yield os.path.relpath(os.path.join(root, name), top)


class Layers(ProgramTest):
    """Includes and terminal access by layer."""

    def test_each_file_includes_only_its_layer_and_those_below(self):
        top = SOURCE
        checked = 0
        for path in sources(top):
            layer = layer_of(path)
            expect(layer is not None, "%s is in no layer" % path)
            text = open(os.path.join(top, path), encoding="utf-8").read()
            for header in re.findall(r'^#include "([^"]+)"', text, re.M):
                target = layer_of(header)
                allowed = BELOW[layer] | ({"common/program"} if path in MAINS else set())
                expect(target in allowed, "%s (layer %s) includes %s, of layer %s" % (path, layer, header, target))
                checked += 1
        expect(checked > 50, "the includes were found (%d)" % checked)

    def test_only_the_platform_and_the_displays_reach_the_terminal(self):
        top = SOURCE
        for path in sources(top):
            if path.startswith(TERMINAL_FOLDERS):
                continue
            text = open(os.path.join(top, path), encoding="utf-8").read()
            for header in re.findall(r"^#include <([^>]+)>", text, re.M):
                expect(header not in TERMINAL_HEADERS, "%s includes <%s>" % (path, header))
            expect("\\x1b" not in text and "\\033" not in text, "%s writes an escape sequence" % path)

    def test_only_the_platform_asks_the_operating_system(self):
        top = SOURCE
        for path in sources(top):
            if path.startswith("common/platform/"):
                continue
            text = open(os.path.join(top, path), encoding="utf-8").read()
            for header in re.findall(r"^#include <([^>]+)>", text, re.M):
                expect(header not in SYSTEM_HEADERS, "%s includes <%s>" % (path, header))
