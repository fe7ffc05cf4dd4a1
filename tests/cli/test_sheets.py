"""Exercise sheets (--sheet): the same seed gives the same bytes on every
platform and backend (held as hashes of sheets made here), every solution is
print mode's text for its exercise's answers, a sheet shows the paths it is
meant to, and bad values are usage errors that say the bounds."""

import hashlib
import os
import re
import shutil
import subprocess
import tempfile

from cli import ProgramTest, expect, run

# sha256 of the sheets the commands write, made once on x86-64; every other
# build (the x87 backend, aarch64 under qemu) must write the same bytes.
GOLDEN = {
    ("rootmod", "--sheet=10", "--digits=1", "--seed=5"): "e69f23cabdf34dd03e08e8bdae92a2841add3fa12a7c3a8a8f556b3b9676b74f",
    ("rootmod", "--sheet=10", "--digits=4", "--seed=5"): "dbd240dcfb69a14fc7c040b060ab81108ccb97088506d824d4d14080e0f2770c",
    ("rootmod", "--sheet=10", "--digits=6", "--seed=2024"): "ce0b104d088b05fa59802f351094fe7c9e6abafa81fb083cf929448b44837fe6",
    ("rootmod", "--sheet=10", "--digits=12", "--seed=5"): "e59674164fd4a21115f81f2ed3b702a9b05608057275ffe0df28ced8bc2bdeb7",
    ("rootmod", "--sheet=10", "--digits=18", "--seed=18446744073709551615"): "153d0307fb1cc0983a1d99c757e1062fbc7c6e43188ecd799c0dd145eeb13213",
    ("mulwalk", "--sheet=6", "--digits=1", "--seed=5"): "3ff56d075d5ed584e310b7f7b91620f26f63b03379f01b038b17001a162816be",
    ("mulwalk", "--sheet=6", "--seed=0"): "453448c45ded49c4089cb1ba7b097cb622bc8da265afb1e2b0f8a720ac481450",
    ("mulwalk", "--sheet", "6", "--digits", "4", "--seed", "5"): "3cd2464de328ad4f547c715dced06959b68fb8066655125012c1eeb024ab67f6",
    ("rootmod", "--sheet=4", "--digits=5", "--seed=9", "--format=latex"): "307f1173102364fa869b25798a3f09c7b78466ce4b03f31b5cc7f73f753f5931",
    ("mulwalk", "--sheet=4", "--digits=3", "--seed=9", "--format=html"): "36e0b52f096e417cb2baac872458056ae20caad96cbc065d66411d06edc55779",
    ("mulwalk", "--sheet=6", "--digits=9", "--seed=5"): "ec6c7ab9ebf9ea07be76ff31460c4250be8bdff716ec1916601042357c62729e",
}


# Where print mode's standalone document opens its body (after its title)
# and where the body ends, for each format.
BODY = {
    "markdown": (lambda doc: doc.index("\n\n") + 2, lambda doc: len(doc)),
    "html": (lambda doc: doc.index("</h1>\n") + 6, lambda doc: doc.rindex("</main>")),
    "latex": (lambda doc: doc.index("}\n\n", doc.index("\\section*{")) + 3, lambda doc: doc.rindex("\\end{document}")),
}


def exercises(sheet, name):
    """The command lines of the exercises, in order, and the answers part."""
    problems, answers = sheet.split("\f\nAnswers\n\n", 1)
    commands = re.findall(r"^ +(%s [^\n]*)\n +\?program=" % name, problems, re.M)
    return commands, answers


def solutions(answers, commands):
    """Each answer's text after its heading line (and its note, if any)."""
    found = []
    at = 0
    for i, command in enumerate(commands):
        heading = "%d. %s\n" % (i + 1, command)
        start = answers.index(heading, at) + len(heading)
        following = "%d. %s\n" % (i + 2, commands[i + 1]) if i + 1 < len(commands) else None
        end = answers.index(following, start) if following else len(answers)
        body = answers[start:end]
        note = ""
        if body.startswith("   "):
            note, body = body.split("\n", 1)
        expect(body.startswith("\n") and body.endswith("\n"), "answer %d is set off by empty lines" % (i + 1))
        found.append((note.strip(), body[1:-1]))
        at = end
    return found


class Sheets(ProgramTest):
    """Sheets: bytes, solutions, paths, misuse."""

    def sheet(self, args):
        r = run([self.programs[args[0]]] + list(args[1:]))
        expect(r.code == 0 and r.err == "", "%s makes its sheet" % " ".join(args), r)
        return r.out

    def test_the_same_seed_gives_the_same_bytes(self):
        for args, digest in GOLDEN.items():
            got = hashlib.sha256(self.sheet(args).encode("utf-8")).hexdigest()
            expect(got == digest, "%s: sha256 %s, golden %s" % (" ".join(args), got, digest))

    def test_every_solution_is_print_mode_for_its_answers(self):
        for args in GOLDEN:
            if any(arg.startswith("--format") for arg in args):
                continue  # the documents' own test below
            name = args[0]
            commands, answers = exercises(self.sheet(args), name)
            expect(len(commands) == int(re.search(r"--sheet[= ](\d+)", " ".join(args)).group(1)),
                   "%s: every exercise names its command" % " ".join(args))
            for command, (_, body) in zip(commands, solutions(answers, commands)):
                r = run([self.programs[name]] + command.split()[1:])
                expect(r.code == 0 and body == r.out, "the solution of `%s` is print mode's" % command, r)

    def test_every_format_holds_print_modes_documents(self):
        for name, digits in (("rootmod", "5"), ("mulwalk", "3")):
            text = self.sheet((name, "--sheet=4", "--digits=" + digits, "--seed=9"))
            commands, _ = exercises(text, name)
            for fmt, (start, end) in BODY.items():
                sheet = self.sheet((name, "--sheet=4", "--digits=" + digits, "--seed=9", "--format=" + fmt))
                at = 0
                for command in commands:
                    expect(command in sheet, "the %s sheet names `%s`" % (fmt, command))
                    r = run([self.programs[name], "--format=" + fmt] + command.split()[1:])
                    body = r.out[start(r.out):end(r.out)].strip()
                    expect(r.code == 0 and len(body) > 200, "print mode's %s body for `%s`" % (fmt, command), r)
                    found = sheet.find(body, at)
                    expect(found > at, "the %s sheet holds, in order, print mode's body for `%s`" % (fmt, command))
                    at = found
                if fmt == "latex" and shutil.which("pdflatex"):
                    with tempfile.TemporaryDirectory(prefix="sheet-") as folder:
                        with open(os.path.join(folder, "sheet.tex"), "w", encoding="utf-8") as f:
                            f.write(sheet)
                        result = subprocess.run(["pdflatex", "-interaction=nonstopmode", "-halt-on-error",
                                                 "sheet.tex"], cwd=folder, capture_output=True, timeout=120,
                                                stdin=subprocess.DEVNULL)
                        log = result.stdout.decode("utf-8", errors="replace")
                        expect(result.returncode == 0 and os.path.exists(os.path.join(folder, "sheet.pdf")),
                               "pdflatex makes the %s sheet's PDF:\n%s" % (name, log[-2000:]))
                        expect("Overfull" not in log, "no line past the margin in the %s sheet:\n%s" % (name, log))

    def test_a_rootmod_sheet_shows_every_path(self):
        sheet = self.sheet(("rootmod", "--sheet=10", "--digits=6", "--seed=2024"))
        commands, answers = exercises(sheet, "rootmod")
        found = solutions(answers, commands)
        notes = " ".join(note for note, _ in found)
        texts = "".join(body for _, body in found)
        for words in ("p \u2261 3 (mod 4)", "a long table of passes", "no square root", "Carmichael number",
                      "Euler's criterion", "Fermat's little theorem", "a square root of 1"):
            expect(words in notes, "the answers mark %r" % words)
        for stop in ("^((p-1)/2) \u2261", "^(p-1) \u2261", " is not \u2261 \u00b11 (mod p)",
                     " is a quadratic nonresidue of "):
            expect(stop in texts, "a solution stops with %r" % stop)
        expect("composite" not in sheet.split("\f")[0] and "Carmichael" not in sheet.split("\f")[0],
               "the exercises themselves do not say which p is composite")
        # Mostly primes where a has a root.
        roots = sum(1 for _, body in found if re.search(r"\u00b2 \u2261 \d+ \(mod \d+\)\n$", body))
        expect(roots > len(found) / 2, "most exercises end with a root (%d of %d)" % (roots, len(found)))
        # Each p has the digits asked for.
        for command in commands:
            expect(len(command.split()[2]) == 6, "p of 6 digits: %s" % command)

    def test_a_mulwalk_sheet_of_two_takes_both_paths(self):
        for digits in range(1, 10):
            for seed in (1, 2, 3):
                sheet = self.sheet(("mulwalk", "--sheet=2", "--digits=%d" % digits, "--seed=%d" % seed))
                commands, answers = exercises(sheet, "mulwalk")
                direct = [", we may calculate a*b," in body for _, body in solutions(answers, commands)]
                expect(sorted(direct) == [False, True], "d = %d, seed %d: direct and loop" % (digits, seed))
                for command in commands:
                    d, a, b, m = (int(v) for v in command.split()[1:])
                    expect(d == digits and abs(a) <= 10 ** (2 * d) and abs(b) <= 10 ** (2 * d)
                           and 1 <= m <= 10 ** (2 * d) // 3, "within the bounds: %s" % command)

    def test_a_drawn_seed_is_shown_and_makes_the_sheet_again(self):
        for name in self.programs:
            sheet = self.sheet((name, "--sheet=3"))
            again = re.search(r"^  (%s --sheet=3 --digits=\d+ --seed=\d+)$" % name, sheet, re.M)
            expect(again, "the sheet names its seed: %s" % sheet[:200])
            expect(self.sheet(again.group(1).split()) == sheet, "its command makes it again")

    def test_bad_values_are_usage_errors_that_say_the_bounds(self):
        cases = [
            ("rootmod", ["--sheet=0"], "1 to 100"),
            ("rootmod", ["--sheet=101"], "1 to 100"),
            ("mulwalk", ["--sheet=x"], "1 to 100"),
            ("rootmod", ["--sheet=3", "--digits=19"], "1 to 18"),
            ("rootmod", ["--sheet=3", "--digits=0"], "1 to 18"),
            ("mulwalk", ["--sheet=3", "--digits=10"], "1 to 9"),
            ("mulwalk", ["--sheet=3", "--seed=abc"], "0 to 18446744073709551615"),
            ("rootmod", ["--sheet=3", "--seed=-1"], "0 to 18446744073709551615"),
            ("rootmod", ["--sheet=3", "--seed=18446744073709551616"], "0 to 18446744073709551615"),
            ("rootmod", ["--sheet"], "needs a value"),
            ("rootmod", ["--digits=3"], "--sheet"),
            ("mulwalk", ["--sheet=2", "--sheet=3"], "twice"),
            ("rootmod", ["--sheet=2", "10", "13"], "no other arguments"),
            ("rootmod", ["--sheet=2", "--format=pdf"], "text, markdown, html, latex"),
        ]
        for name, args, says in cases:
            r = run([self.programs[name]] + args)
            expect(r.code == 2 and r.out == "", "%s %s: status 2, nothing on stdout" % (name, args), r)
            expect(says in r.err and "usage: %s" % name in r.err, "the error says %r, then the usage" % says, r)
