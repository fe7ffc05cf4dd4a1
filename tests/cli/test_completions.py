"""The shell completions the build makes from man/NAME.txt (cmake/texts.cmake):
bash's, run as bash runs it for a Tab, offers the options, the formats the
program takes and nothing where a number is due; zsh's hands _arguments the
same options and formats, and parses."""

import os
import re
import shutil
import subprocess

from cli import TEXTS, ProgramTest, expect, run
OPTIONS = ["--format=", "--try", "--sheet=", "--digits=", "--kinds=", "--order=", "--part=", "--title=", "--page-url=",
           "--seed=", "--", "-h", "--help", "-V", "--version"]


def bash_complete(name, words, breaks=None):
    """What bash's completion of name offers for the words typed so far (the
    last the one being completed), with bash's own word breaks at = unless
    breaks says otherwise."""
    script = 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); '
    script += '_%s; printf "%%s\\n" "${COMPREPLY[@]}"' % name
    result = subprocess.run(["bash", "--norc", "-c", script, "bash", os.path.join(TEXTS, name + ".bash"), name]
                            + words, capture_output=True, text=True)
    expect(result.returncode == 0 and result.stderr == "", "bash completion of %r: %r" % (words, result))
    return [line for line in result.stdout.split("\n") if line]


def formats(path):
    """The formats the program names when given one it does not know."""
    r = run([path, "--format=no-such-format", "2", "17"])
    expect(r.code == 2, "an unknown format is refused", r)
    listed = re.search(r"\(the formats: ([a-z, ]+)\)", r.err)
    expect(listed, "the refusal lists the formats", r)
    return listed.group(1).split(", ")


class Bash(ProgramTest):
    """The bash completion, run as bash does for a Tab."""

    def test_options_formats_and_nothing_for_numbers(self):
        for name, path in self.programs.items():
            names = formats(path)
            expect(bash_complete(name, ["-"]) == OPTIONS, "every option: %r" % bash_complete(name, ["-"]))
            expect(bash_complete(name, ["--fo"]) == ["--format="], "--fo")
            expect(bash_complete(name, ["--v"]) == ["--version"], "--v")
            # After --format= (bash breaks the word at the =) or --format.
            expect(bash_complete(name, ["--format", "=", ""]) == names, "--format=: %r" % names)
            expect(bash_complete(name, ["--format", "=", "l"]) == ["latex"], "--format=l")
            expect(bash_complete(name, ["--format", ""]) == names, "--format, then a blank")
            expect(bash_complete(name, ["--format=ht"]) == ["--format=html"], "--format=ht as one word")
            expect(bash_complete(name, ["--part", "=", ""]) == ["problems", "key", "solutions", "all"], "--part=")
            expect(bash_complete(name, ["--part=k"]) == ["--part=key"], "--part=k as one word")
            # Each format offered is one the program takes.
            for fmt in names:
                r = run([path, "--format=" + fmt] + ["1"] * (4 if name == "mulwalk" else 2))
                expect(r.code != 2, "--format=%s is taken" % fmt, r)
            # A number is due: nothing to offer.
            for words in (["--sheet", ""], ["--digits", "="], ["--seed", "=", ""], ["2", ""], ["--", "-"]):
                expect(bash_complete(name, words) == [], "nothing after %r" % words)


class Zsh(ProgramTest):
    """The zsh completion: what it hands _arguments."""

    def test_the_specs_of_arguments(self):
        if not shutil.which("zsh"):
            self.skipTest("no zsh here")
        for name, path in self.programs.items():
            completion = os.path.join(TEXTS, "_" + name)
            with open(completion, encoding="utf-8") as f:
                expect(f.readline() == "#compdef %s\n" % name, "%s's zsh completion opens with #compdef" % name)
            expect(subprocess.run(["zsh", "-n", completion]).returncode == 0, "%s parses" % completion)
            # Each spec as zsh reads it, through a stand-in for _arguments.
            result = subprocess.run(["zsh", "-f", "-c", '_arguments() { print -rl -- "$@" }; source "$1"', "zsh",
                                     completion], capture_output=True, text=True)
            specs = result.stdout.split("\n")
            expect(result.returncode == 0 and specs[:2] == ["-s", "-S"], "%s runs: %r" % (completion, result))
            spelled = [re.match(r"^(-[^=\[]*=?)", spec).group(1) for spec in specs[2:] if spec.startswith("-")]
            expect(spelled == [o for o in OPTIONS if o != "--"], "the options zsh offers: %r" % spelled)
            fmt = [spec for spec in specs if spec.startswith("--format=")]
            expect(fmt and fmt[0].endswith(":NAME:(%s)" % " ".join(formats(path))), "the formats: %r" % fmt)
            expect("*:answer: " in specs, "the answers: %r" % specs)
