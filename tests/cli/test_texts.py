"""The one source of the texts (man/NAME.txt and man/shared.txt, made into
--help, the manual pages and the completions by cmake/texts.cmake): one edit
there reaches every one of them, and the README's copy is found stale. Run
on a scratch copy of man/, as a script, as the build runs it at configure
time."""

import os
import shutil
import subprocess
import tempfile

from cli import SOURCE, ProgramTest, expect

SCRIPT = os.path.join(SOURCE, "cmake", "texts.cmake")


class OneSource(ProgramTest):
    """An option added, a word changed: everything follows."""

    def setUp(self):
        self.cmake = os.environ.get("CMAKE") or shutil.which("cmake")
        self.scratch = tempfile.mkdtemp(prefix="texts-")
        self.source = os.path.join(self.scratch, "man")
        shutil.copytree(os.path.join(SOURCE, "man"), self.source,
                        ignore=shutil.ignore_patterns("*.1"))

    def tearDown(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def edit(self, name, old, new):
        path = os.path.join(self.source, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        expect(old in text, "%s holds %r" % (name, old))
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    def make(self, *args):
        out = os.path.join(self.scratch, "out")
        result = subprocess.run([self.cmake, "-DSOURCE=" + self.source, "-DOUT=" + out] + list(args)
                                + ["-P", SCRIPT], capture_output=True, text=True, timeout=120)
        expect(result.returncode == 0, "texts.cmake: %s" % result.stderr)
        made = {}
        for name in os.listdir(out):
            with open(os.path.join(out, name), encoding="utf-8") as f:
                made[name] = f.read()
        return made

    def test_an_option_is_one_entry(self):
        self.edit("shared.txt", "  -h, --help ", "  --title=TEXT   the document's title, in place of the command\n"
                  "  -h, --help ")
        made = self.make()
        for program in ("mulwalk", "rootmod"):
            help_text = made[program + "_help.cpp"]
            expect("\n  --title=TEXT   the document's title, in place of the command\n" in help_text,
                   "%s's --help has the entry" % program)
            expect(".TP\n\\fB\\-\\-title=\\fITEXT\\fR\nthe document\\(aqs title" in made[program + ".1"],
                   "%s(1) has the entry" % program)
            expect(" --title= " in made[program + ".bash"], "bash offers --title=")
            expect("'--title=[the document'\\''s title, in place of the command]:TEXT: '" in made["_" + program],
                   "zsh offers --title=")

    def test_a_shared_word_is_one_edit_and_the_readme_follows(self):
        self.edit("shared.txt", "ties to even, when it is", "ties to the even one, when it is")
        made = self.make()
        for program in ("mulwalk", "rootmod"):
            expect("ties to the even one, when it is" in made[program + "_help.cpp"], "%s --help" % program)
            expect("ties to the even one, when it is" in made[program + ".1"], "%s(1)" % program)
        result = subprocess.run([self.cmake, "-DSOURCE=" + self.source, "-DCHECK=ON", "-P", SCRIPT],
                                capture_output=True, text=True, timeout=120)
        expect(result.returncode != 0 and "README.md's copy of numbers differs" in result.stderr,
               "the README's stale copy is found: %s" % result.stderr)

    def test_a_glyph_without_a_name_is_refused(self):
        self.edit("rootmod.txt", "  6² ≡ 2 (mod 17)", "  6² ≡ 2 (mod 17) ✓")
        out = os.path.join(self.scratch, "out")
        result = subprocess.run([self.cmake, "-DSOURCE=" + self.source, "-DOUT=" + out, "-P", SCRIPT],
                                capture_output=True, text=True, timeout=120)
        expect(result.returncode != 0 and "no roff name for" in result.stderr, "✓ refused: %s" % result.stderr)
