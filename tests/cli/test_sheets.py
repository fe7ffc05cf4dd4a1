"""Exercise sheets (--sheet): the same seed gives the same bytes on every
platform and backend (held as hashes of sheets made here), every solution is
print mode's text for its exercise's answers, a sheet shows the paths it is
meant to, the options that choose (sizes, kinds, order) do, and bad values
are usage errors that say the bounds."""

import hashlib
import math
import os
import re
import shutil
import subprocess
import tempfile

from cli import ProgramTest, expect, run

# sha256 of the sheets the commands write, made once on x86-64; every other
# build (the x87 backend, aarch64 under qemu) must write the same bytes.
GOLDEN = {
    ("rootmod", "--sheet=10", "--digits=1", "--seed=5"): "1a5665951289a6ebe7663d1d26da67c67a47fc2b96cbdff508b2e2f0b3adf871",
    ("rootmod", "--sheet=10", "--digits=4", "--seed=5"): "4d3e91225b5e2a6388d9c47c084dfebe621839ed78b04fc3298b0972ef0d77a5",
    ("rootmod", "--sheet=10", "--digits=6", "--seed=2024"): "68b5a1b77d01da3764d6b69f940e2d25920e87a7b68dc48aab03f97333167568",
    ("rootmod", "--sheet=10", "--digits=12", "--seed=5"): "05f0a852607ef0afe024306eecbaa29166661fb1d5bf0733861eabfb9c46b25a",
    ("rootmod", "--sheet=10", "--digits=18", "--seed=18446744073709551615"): "0e93683e1e220ca6af2e049fec4943de416d9f7edd2c4201783870e6e8beb633",
    ("mulwalk", "--sheet=6", "--digits=1", "--seed=5"): "5bca62f34fec95ae9434006d1684842fc3c7cfc07c72e8517f5ec76d06fd276b",
    ("mulwalk", "--sheet=6", "--seed=0"): "15115e813245392e6d71dbdb84af022d6600b90b27c802d5db4b2f00e1fa3561",
    ("mulwalk", "--sheet", "6", "--digits", "4", "--seed", "5"): "a024729ccee808d025d064f188bc8c0091874dd983f8da92e927543bedd28d03",
    ("rootmod", "--sheet=4", "--digits=5", "--seed=9", "--format=latex"): "46822089e105ec2304a15ecd4427b7cbc71fb9f290883e564df6740d51dd3aff",
    ("mulwalk", "--sheet=4", "--digits=3", "--seed=9", "--format=html"): "5e516fe77a3d684eca6914cfb41b4e8307de7da65b6775f065b9dbbc991a41be",
    ("mulwalk", "--sheet=6", "--digits=9", "--seed=5"): "2999db891e4f8e5927d40502efb6fc027d00aebe079fe8c83ecaf962bc821872",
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
                           and 4 <= m <= 10 ** (2 * d) // 3, "within the bounds, m above 3: %s" % command)

    def test_a_drawn_seed_is_shown_and_makes_the_sheet_again(self):
        for name in self.programs:
            sheet = self.sheet((name, "--sheet=3"))
            again = re.search(r"^  (%s --sheet=3 --digits=\d+ --seed=\d+)$" % name, sheet, re.M)
            expect(again, "the sheet names its seed: %s" % sheet[:200])
            expect(self.sheet(again.group(1).split()) == sheet, "its command makes it again")

    def test_every_sheet_of_ten_shows_all_three_diagnoses(self):
        # From 5 digits on the composites are built to get past Euler's
        # criterion, so Fermat's theorem and a square root of 1 show too;
        # no p comes twice, a is neither 0 nor 1, and Fermat's a is prime to
        # p (a common factor would give p away).
        for digits in (5, 7, 10, 14, 18):
            for seed in (1, 2, 3):
                args = ("rootmod", "--sheet=10", "--digits=%d" % digits, "--seed=%d" % seed)
                commands, answers = exercises(self.sheet(args), "rootmod")
                found = solutions(answers, commands)
                where = " ".join(args)
                stops = {"Euler": "^((p-1)/2) \u2261", "Fermat": "^(p-1) \u2261",
                         "a square root of 1": " is not \u2261 \u00b11 (mod p)"}
                for name, stop in stops.items():
                    expect(any(stop in body for _, body in found), "%s shows %s's stop" % (where, name))
                moduli = [int(command.split()[2]) for command in commands]
                expect(len(set(moduli)) == len(moduli), "%s: no p twice: %s" % (where, moduli))
                for command, (_, body) in zip(commands, found):
                    a, p = (int(v) for v in command.split()[1:])
                    expect(a > 1, "%s: a of 2 or more: %s" % (where, command))
                    if stops["Fermat"] in body:
                        expect(math.gcd(a, p) == 1, "%s: Fermat's a prime to p: %s" % (where, command))

    def test_digits_spread_over_a_range(self):
        sheet = self.sheet(("rootmod", "--sheet=10", "--digits=5-8", "--seed=4"))
        expect(sheet.startswith("Square roots modulo p: 10 exercises, p of 5 to 8 digits\n"), sheet[:100])
        sizes = sorted(len(command.split()[2]) for command in exercises(sheet, "rootmod")[0])
        expect(sizes[0] == 5 and sizes[-1] == 8 and len(set(sizes)) == 4, "p of 5 to 8 digits: %s" % sizes)
        sheet = self.sheet(("mulwalk", "--sheet=4", "--digits=2-3", "--seed=4"))
        expect("exercises, d = 2 to 3\n" in sheet.split("\n")[0] + "\n", sheet[:100])
        expect(sorted(int(c.split()[1]) for c in exercises(sheet, "mulwalk")[0]) == [2, 2, 3, 3], sheet[:600])
        expect(self.sheet(("rootmod", "--sheet=1", "--digits=1", "--seed=4")).startswith(
            "Square roots modulo p: 1 exercise, p of 1 digit\n"), "1 digit, not 1 digits")

    def test_kinds_choose_the_paths(self):
        stops = {"euler": "^((p-1)/2) \u2261", "fermat": "^(p-1) \u2261",
                 "root-of-one": " is not \u2261 \u00b11 (mod p)", "no-root": " is a quadratic nonresidue of "}
        for kinds in (("fermat", "root-of-one"), ("euler",), ("no-root", "euler")):
            args = ("rootmod", "--sheet=6", "--digits=9", "--kinds=" + ",".join(kinds), "--seed=8")
            commands, answers = exercises(self.sheet(args), "rootmod")
            bodies = [body for _, body in solutions(answers, commands)]
            for body in bodies:
                expect(any(stops[kind] in body for kind in kinds), "%s: only %s" % (" ".join(args), kinds))
            for kind in kinds:
                expect(any(stops[kind] in body for body in bodies), "%s: each of %s" % (" ".join(args), kinds))
        # The kinds the programs know are the ones --help lists.
        for name in self.programs:
            refused = run([self.programs[name], "--sheet=1", "--kinds=none"]).err
            kinds = re.search(r"--kinds takes a list of the kinds (.*) \(between commas\)", refused).group(1)
            sheets = run([self.programs[name], "--help"]).out.split("\nSHEETS\n", 1)[1]
            for kind in kinds.split(", "):
                expect(re.search(r"^    %s  " % re.escape(kind), sheets, re.M), "%s --help lists %s" % (name, kind))
        for kind, direct in (("direct", True), ("loop", False)):
            commands, answers = exercises(self.sheet(("mulwalk", "--sheet=4", "--kinds=" + kind, "--seed=1")),
                                          "mulwalk")
            for _, body in solutions(answers, commands):
                expect((", we may calculate a*b," in body) == direct, "mulwalk --kinds=%s" % kind)

    def test_exercises_go_from_easiest_to_hardest_unless_shuffled(self):
        # rootmod: the root at once, the tables of passes by k, no root, the
        # composites (Euler's criterion, Fermat's theorem, a square root of 1).
        def place(body):
            for rank, stop in enumerate(("^((p-1)/2) \u2261", "^(p-1) \u2261", " is not \u2261 \u00b11 (mod p)")):
                if stop in body:
                    return (3 + rank, 0)
            if " is a quadratic nonresidue of " in body:
                return (2, 0)
            k = re.search(r"z = \d+, k = (\d+) ", body)
            return (1, int(k.group(1))) if k else (0, 0)

        args = ["rootmod", "--sheet=10", "--digits=7", "--seed=12"]
        commands, answers = exercises(self.sheet(args), "rootmod")
        places = [place(body) for _, body in solutions(answers, commands)]
        expect(places == sorted(places) and places[0][0] == 0 and places[-1][0] == 5, "graded: %s" % places)
        shuffled, _ = exercises(self.sheet(args + ["--order=shuffled"]), "rootmod")
        expect(sorted(shuffled) == sorted(commands) and shuffled != commands, "shuffled: %s" % shuffled)
        expect(self.sheet(args + ["--order=graded"]).split("\n", 3)[3] == self.sheet(args).split("\n", 3)[3],
               "graded is the order without --order")
        # mulwalk: the direct path, then the loop by its passes.
        commands, answers = exercises(self.sheet(("mulwalk", "--sheet=8", "--digits=3", "--seed=12")), "mulwalk")
        places = [(0, 0) if ", we may calculate a*b," in body else (1, body.count("We divide g into a"))
                  for _, body in solutions(answers, commands)]
        expect(places == sorted(places) and places[0][0] == 0 and places[-1][0] == 1, "mulwalk graded: %s" % places)

    def test_results_of_zero_are_rare_past_one_digit(self):
        for digits in (2, 3):
            commands, answers = exercises(self.sheet(("mulwalk", "--sheet=40", "--digits=%d" % digits,
                                                      "--seed=3")), "mulwalk")
            zeros = sum(1 for _, body in solutions(answers, commands) if re.search(r" \u2261 0 \(mod \d+\)\n", body))
            expect(zeros <= 2, "d = %d: %d results of 0 in 40" % (digits, zeros))

    def test_made_again_by_names_every_option_given(self):
        for args in (["rootmod", "--sheet", "3", "--kinds=euler,no-root", "--order=shuffled", "--digits", "6-7",
                      "--seed=3", "--format=markdown"],
                     ["mulwalk", "--format", "text", "--kinds=loop", "--sheet=2", "--seed=9"]):
            sheet = self.sheet(args)
            again = re.search(r"made again by[ `\n]+(%s --sheet[^`\n]*)" % args[0], sheet).group(1)
            given = [arg.split("=")[0] for arg in args[1:] if arg.startswith("--")]
            named = [arg.split("=")[0] for arg in again.split()[1:]]
            expect(set(given) <= set(named), "`%s` names %s" % (again, given))
            expect(self.sheet(again.split()) == sheet, "`%s` makes the same sheet" % again)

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
            ("rootmod", ["--digits=3"], "rootmod: the options of a sheet go with --sheet=N\n"),
            ("mulwalk", ["--seed=5"], "mulwalk: the options of a sheet go with --sheet=N\n"),
            ("rootmod", ["--seed", "5", "--digits=2"], "rootmod: the options of a sheet go with --sheet=N\n"),
            ("mulwalk", ["--sheet=2", "--sheet=3"], "twice"),
            ("rootmod", ["--sheet=2", "10", "13"], "no other arguments"),
            ("rootmod", ["--sheet=2", "--format=pdf"], "text, markdown, html, latex"),
            ("rootmod", ["--sheet=2", "--digits=9-5"], "1 to 18, or a range of them A-B"),
            ("mulwalk", ["--sheet=2", "--digits=2-10"], "1 to 9, or a range"),
            ("rootmod", ["--sheet=2", "--kinds=roots"], "at-once, passes, many-passes, no-root, euler, fermat, root-of-one"),
            ("mulwalk", ["--sheet=2", "--kinds=direct,"], "direct, loop"),
            ("rootmod", ["--sheet=2", "--order=random"], "graded (from easiest to hardest) or shuffled"),
            ("rootmod", ["--kinds=euler"], "--sheet"),
        ]
        for name, args, says in cases:
            r = run([self.programs[name]] + args)
            expect(r.code == 2 and r.out == "", "%s %s: status 2, nothing on stdout" % (name, args), r)
            expect(says in r.err and "usage: %s" % name in r.err, "the error says %r, then the usage" % says, r)
