"""The manual pages, as the build makes them from man/NAME.txt: clean under
groff's warnings on a terminal, in PostScript (and so PDF) and in ASCII (the
C locale's man), and mandoc's lint where it is installed; their examples in
constant width; the same content as --help; and worked examples that are
what print mode writes for the commands they show (tests/cli/test_readme.py
holds the README's)."""

import os
import re
import shutil
import subprocess

from cli import TEXTS, Failure, ProgramTest, expect, run


def page(name):
    return os.path.join(TEXTS, name + ".1")


def render(name):
    """The page as a terminal shows it, without bold or underlining."""
    result = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou", page(name)],
                            capture_output=True, check=True)
    return result.stdout.decode("utf-8")


def words(text):
    # groff typesets hyphens, minus signs, quotes and carets as their own
    # glyphs; the help text has them in ASCII.
    for typeset, plain in (("\u2010", "-"), ("\u2212", "-"), ("\u2019", "'"), ("\u2018", "`"),
                           ("\u02c6", "^"), ("\u201c", '"'), ("\u201d", '"')):
        text = text.replace(typeset, plain)
    return " ".join(text.split())


def examples(name):
    """The commands of the page's EXAMPLES section with the lines shown under each."""
    text = render(name).split("\nEXAMPLES\n", 1)[1].split("\nSEE ALSO\n", 1)[0]
    found, command = [], None
    for line in text.split("\n"):
        if line.strip().startswith("$ "):
            indent = len(line) - len(line.lstrip())
            command = (line.strip()[2:].split(), indent, [])
            found.append(command)
        elif command and line.strip() and len(line) - len(line.lstrip()) < command[1]:
            command = None  # the prose after the example
        elif command:
            command[2].append(line[command[1]:].rstrip())
    for _, _, lines in found:
        while lines and lines[-1] == "":
            lines.pop()
    return [(args, lines) for args, _, lines in found]


class ManualPages(ProgramTest):
    """Lint, the help's content and the worked examples."""

    def test_pages_are_lint_clean(self):
        for name in self.programs:
            # Each device on its own: a glyph one of them lacks is a warning
            # only there (man -t sets PostScript, LC_ALL=C man ASCII).
            for device in ("utf8", "ps", "ascii"):
                result = subprocess.run(["groff", "-ww", "-man", "-T" + device, page(name)], capture_output=True)
                expect(result.returncode == 0 and result.stderr == b"",
                       "groff -ww -T%s on %s: %s" % (device, page(name), result.stderr.decode(errors="replace")))
            if shutil.which("mandoc"):
                result = subprocess.run(["mandoc", "-Tlint", "-Wwarning", page(name)], capture_output=True)
                expect(result.returncode == 0, "mandoc -Tlint on %s: %s" % (
                    page(name), (result.stdout + result.stderr).decode(errors="replace")))

    def test_examples_are_in_constant_width_and_every_glyph_shows(self):
        for name in self.programs:
            postscript = subprocess.run(["groff", "-man", "-Tps", page(name)], capture_output=True,
                                        check=True).stdout.decode("latin-1")
            fonts = re.findall(r"^%%(?:DocumentFonts:|\+) ?(?:font )?(\S+)", postscript, re.M)
            expect("Courier" in fonts, "%s(1) in PostScript sets no display in constant width: %r" % (name, fonts))
            # In ASCII every glyph of the examples has its stand-in: the
            # product's dot is the C locale's asterisk, not gone.
            ascii = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", page(name)], capture_output=True,
                                   check=True).stdout.decode("ascii")
            utf8 = render(name)
            expect(ascii.count("\n") == utf8.count("\n"), "%s(1) has as many lines in ASCII" % name)
            if "\u2219" in utf8:
                expect("16 = 2 *1" in ascii, "%s(1) in ASCII shows the product's dot:\n%s" % (name, ascii))

    def test_pages_hold_every_section_of_the_help(self):
        for name, path in self.programs.items():
            help_text = run([path, "--help"]).out
            manual = words(render(name))
            # Sections of the help, each its heading and its text.
            sections = re.split(r"\n(?=[A-Z][A-Z ]+\n)", help_text)
            expect(len(sections) >= 7, "the help has its sections")
            for section in sections:
                section = re.sub(r"^USAGE\n", "SYNOPSIS\n", section)
                if words(section) not in manual:
                    raise Failure("%s(1) lacks this part of --help:\n%s\n\nmanual page:\n%s" % (
                        name, section, render(name)))

    def test_worked_examples_are_what_the_program_writes(self):
        for name, path in self.programs.items():
            shown = examples(name)
            expect(shown and any(len(args) > 1 for args, _ in shown), "%s(1) has a worked example" % name)
            for args, lines in shown:
                expect(args[0] == name, "an example runs %s: %r" % (name, args))
                r = run([path] + args[1:])
                # The page shows a form feed as ^L, and stderr where stdout is empty.
                actual = (r.out or r.err).replace("\f", "^L").split("\n")
                if actual and actual[-1] == "":
                    actual.pop()
                if actual != lines:
                    raise Failure("%s: the example of %s differs from the program's output:\n%s\n"
                                  "page:\n%s" % (name, " ".join(args), r, "\n".join(lines)))

