"""Print mode's "Your turn": `PROGRAM --try ANSWERS... VALUES...` judges the
student's values, one for each value the run derives, in order, and writes
the run with every value marked (right, wrong, missing, not a number), the
right one and the rule, then the count, in each format; the run is
otherwise print mode's own, byte for byte."""

import os
import re
import subprocess
import tempfile

from cli import ProgramTest, expect, run

FORMATS = ["text", "markdown", "html", "latex"]
RUNS = [
    ("rootmod", ["2", "17"]),
    ("rootmod", ["2", "91"]),  # composite, by Fermat's little theorem
    ("rootmod", ["5", "15"]),  # composite, by Euler's criterion
    ("mulwalk", ["2", "1234", "-5678", "97"]),
    ("mulwalk", ["2", "1234", "5678", "997"]),
]
# What the first thing said of a value says of it, in every format.
SAYS = {"right": "Right.", "wrong": "Not quite: ", "missing": "Not given: ", "not-a-number": "Not a "}


def values_of(path, answers):
    """The run's values, in order: what "It is V." shows when none is given."""
    r = run([path, "--try", "--format=markdown"] + answers)
    expect(r.code == 0, "a judged run with no values", r)
    return re.findall(r"It is \$\{?(-?\d+)\}?\$\.", r.out)


def student(values):
    """Values of every kind, in turn, the last two left out; and the kinds
    expected."""
    given, kinds = [], []
    for i, value in enumerate(values[:-2]):
        kind = ["right", "wrong", "missing", "not-a-number", "right", "not-a-number"][i % 6]
        given.append({"right": value, "wrong": str(int(value) + 1), "missing": "",
                      "not-a-number": "abc" if i % 6 == 3 else "2.5"}[kind])
        kinds.append(kind)
    return given, kinds + ["missing"] * (len(values) - len(given))


def without_verdicts(text, fmt):
    """A judged document less its verdicts and its count: the plain one."""
    if fmt == "html":
        text = re.sub(r'<ul class="verdicts">\n.*?</ul>\n', "", text, flags=re.S)
        return re.sub(r"<p>You found \d+ of \d+ values at the first try\.</p>\n", "", text)
    if fmt == "markdown":
        text = re.sub(r"(?m)^(?:- .*\n(?:  .*\n)*)+\n", "", text)
        return re.sub(r"\n\nYou found \d+ of \d+ values at the first try\.$", "", text.rstrip("\n")) + "\n"
    text = re.sub(r"\\begin\{itemize\}\n.*?\\end\{itemize\}\n\n", "", text, flags=re.S)
    return re.sub(r"You found \d+ of \d+ values at the first try\.\\par\n\\medskip\n\n", "", text)


def text_verdicts(out):
    """Print mode's text after the screens: the entries, each its lines."""
    _, section = out.split("\nYour values\n\n", 1)
    body, tally = section.rstrip("\n").rsplit("\n\n", 1)
    entries = []
    for line in body.split("\n"):
        if line.startswith("    "):
            entries[-1].append(line.strip())
        else:
            entries.append([line])
    return entries, tally


def kind_in(text):
    """The kind the first thing said names: the earliest of SAYS in text."""
    found = [(text.find(said), kind) for kind, said in SAYS.items() if said in text]
    return min(found)[1] if found else None


class JudgedRuns(ProgramTest):
    """Each run of RUNS, judged on values of every kind, in each format."""

    def test_every_value_judged_in_every_format(self):
        for name, answers in RUNS:
            path = self.programs[name]
            values = values_of(path, answers)
            expect(len(values) >= 4, "%s %s derives values: %r" % (name, answers, values))
            given, kinds = student(values)
            found = kinds.count("right")
            tally = "You found %d of %d values at the first try." % (found, len(values))
            for fmt in FORMATS:
                plain = run([path, "--format=" + fmt] + answers)
                r = run([path, "--try", "--format=" + fmt] + answers + given)
                what = "%s --try --format=%s %s" % (name, fmt, " ".join(answers))
                expect(r.code == plain.code and r.err == "", what + ": the plain run's status", r)
                if fmt == "text":
                    screens, _ = r.out.split("\nYour values\n", 1)
                    expect(screens == plain.out, what + ": the screens are print mode's", r)
                    entries, last = text_verdicts(r.out)
                    expect(last == tally, what + ": the count", r)
                    shown = [kind_in(" ".join(entry)[len(entry[0].split("   ")[0]):]) for entry in entries]
                    expect(shown == kinds, what + ": the verdicts %r, not %r" % (kinds, shown), r)
                    for entry, value, kind in zip(entries, values, kinds):
                        said = " ".join(entry)
                        expect(("It is %s." % value in said) == (kind != "right"), what + ": %r" % entry, r)
                    continue
                expect(without_verdicts(r.out, fmt) == plain.out, what + ": otherwise print mode's", r)
                expect(tally in r.out, what + ": the count", r)
                if fmt == "html":
                    classes = re.findall(r'<li class="([a-z-]+)">', r.out)
                    expect(classes == kinds, what + ": the verdicts %r" % classes, r)
                elif fmt == "markdown":
                    items = re.findall(r"(?m)^- .*\n  (.*)$", r.out)
                    expect([kind_in(i) for i in items] == kinds, what + ": the items %r" % items, r)
                else:
                    expect(r.out.count("\\item ") == len(values), what + ": an item a value", r)

    def test_a_judged_latex_run_compiles_and_markdown_reads(self):
        path = self.programs["rootmod"]
        values = values_of(path, ["2", "17"])
        given = [str(int(values[0]) + 1), "1" * 70] + values[2:]
        with tempfile.TemporaryDirectory() as folder:
            if os.environ.get("PDFLATEX"):
                r = run([path, "--try", "--format=latex", "2", "17"] + given)
                with open(os.path.join(folder, "judged.tex"), "w", encoding="utf-8") as f:
                    f.write(r.out)
                made = subprocess.run([os.environ["PDFLATEX"], "-interaction=nonstopmode", "-halt-on-error",
                                       "judged.tex"], cwd=folder, capture_output=True, text=True, timeout=120)
                expect(made.returncode == 0, "pdflatex compiles the judged run: " + made.stdout[-2000:])
                expect("Overfull" not in made.stdout, "no line past the margin: " + made.stdout[-2000:])
            if os.environ.get("PANDOC"):
                r = run([path, "--try", "--format=markdown", "2", "17"] + given)
                read = subprocess.run([os.environ["PANDOC"], "-f", "commonmark_x", "-t", "plain"], input=r.out,
                                      capture_output=True, text=True, timeout=60)
                expect(read.returncode == 0 and "It is 4." in read.stdout and "Not quite: k counts" in read.stdout,
                       "pandoc reads the verdicts: " + read.stdout + read.stderr)

    def test_values_past_the_last_and_the_command_line(self):
        rootmod, mulwalk = self.programs["rootmod"], self.programs["mulwalk"]
        values = values_of(rootmod, ["2", "17"])
        r = run([rootmod, "--try", "2", "17"] + values + ["1", "2"])
        expect(r.code == 0 and r.out.endswith("You found 20 of 20 values at the first try.\n"),
               "every value right", r)
        expect(r.err == "rootmod: 2 values given past the 20 the run asks for, not judged\n",
               "values past the last are named on stderr", r)
        # No value at all: each one missing, the run goes on to its end.
        r = run([mulwalk, "--try", "2", "1234", "-5678", "97"])
        expect(r.code == 0 and r.out.endswith("You found 0 of 4 values at the first try.\n"), "none given", r)
        # Too few answers is misuse, as without --try; so is a format in the dialogue.
        for args in ([rootmod, "--try", "2"], [mulwalk, "--try", "2", "1", "1"], [rootmod, "--try", "--format=html"]):
            r = run(args)
            expect(r.code == 2 and "usage: " in r.err and r.out == "", "%r is misuse" % args[1:], r)
        # A value that starts with - and a letter is an option, unless after --.
        r = run([rootmod, "--try", "--", "2", "17", "-x"])
        expect(r.code == 0 and "Not a number: $p - 1$" not in r.out and "p - 1 = -x" in r.out, "-x after --", r)
        # The stand-ins of a locale that is not UTF-8, in the verdicts too.
        r = run([rootmod, "--try", "2", "17"], env={"LC_ALL": "C"})
        expect(r.code == 0 and all(ord(c) < 128 for c in r.out), "ASCII only under LC_ALL=C", r)
        expect("r =   Not given: r = a^((m+1)/2) = 2^(1) (mod 17)" in r.out, "= for the congruence", r)
