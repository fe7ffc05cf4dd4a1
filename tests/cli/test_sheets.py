"""Exercise sheets (--sheet): the same seed gives the same bytes on every
platform and backend (held as whole sheets in tests/sheets/, a text a change
shows as a diff), each part holds what it should and nothing more (the
problems no command line, link or solution; the key one right item an
exercise; the solutions print mode's runs), every link is absolute with
--page-url, a text sheet keeps within 80 columns with page breaks between
its parts alone, the documents read back through pdflatex, pandoc and an
HTML parser, the options that choose (sizes, kinds, order) do, and bad
values are usage errors that say the bounds.

To write the golden sheets anew after a change meant to change them:
    UPDATE_SHEETS=1 ctest --test-dir build -R cli.test_sheets
then read the change in `git diff tests/sheets/`."""

import difflib
import json
import math
import os
import re
import subprocess
from concurrent.futures import ThreadPoolExecutor

import test_documents as documents
from cli import SOURCE, ProgramTest, expect, run

GOLDEN_DIR = os.path.join(SOURCE, "tests", "sheets")

# The golden sheets: each file and the command that writes it, made once on
# x86-64; every other build (the x87 backend, aarch64 under qemu) must write
# the same bytes.
GOLDEN = {
    "rootmod-10-d1-s5.txt": ("rootmod", "--sheet=10", "--digits=1", "--seed=5"),
    "rootmod-10-d6-s2024.txt": ("rootmod", "--sheet=10", "--digits=6", "--seed=2024"),
    "rootmod-10-d18-smax.txt": ("rootmod", "--sheet=10", "--digits=18", "--seed=18446744073709551615"),
    "rootmod-10-d5to8-s7-shuffled.txt": ("rootmod", "--sheet=10", "--digits=5-8", "--seed=7", "--order=shuffled"),
    "mulwalk-6-d1-s5.txt": ("mulwalk", "--sheet=6", "--digits=1", "--seed=5"),
    "mulwalk-4-d9-s5.txt": ("mulwalk", "--sheet", "4", "--digits", "9", "--seed", "5"),
    "rootmod-4-d5-s9.md": ("rootmod", "--sheet=4", "--digits=5", "--seed=9", "--format=markdown"),
    "rootmod-4-d5-s9.html": ("rootmod", "--sheet=4", "--digits=5", "--seed=9", "--format=html"),
    "rootmod-4-d5-s9.tex": ("rootmod", "--sheet=4", "--digits=5", "--seed=9", "--format=latex"),
    "mulwalk-4-d2-s9.md": ("mulwalk", "--sheet=4", "--digits=2", "--seed=9", "--format=markdown"),
    "mulwalk-4-d2-s9.html": ("mulwalk", "--sheet=4", "--digits=2", "--seed=9", "--format=html"),
    "mulwalk-4-d2-s9.tex": ("mulwalk", "--sheet=4", "--digits=2", "--seed=9", "--format=latex"),
    "rootmod-key-titled.txt": ("rootmod", "--sheet=8", "--digits=12", "--seed=3", "--part=key",
                               "--title=Week 5: square roots", "--page-url=https://course.example.edu/nt/"),
    "mulwalk-problems.tex": ("mulwalk", "--sheet=8", "--digits=3-9", "--seed=3", "--part=problems",
                             "--format=latex", "--title=Week 6: products"),
}

PAGE = "https://course.example.edu/number-theory/?lang=en"
HEADINGS = {"key": "Answer key", "solutions": "Worked solutions"}
STOPS = {"Euler": "^((p-1)/2) \u2261", "Fermat": "^(p-1) \u2261",
         "a square root of 1": " is not \u2261 \u00b11 (mod p)"}


def parts_of(sheet):
    """A text sheet's parts: the problems, the key and the solutions (each
    the empty string where the sheet has none), each from its heading."""
    found = {"problems": "", "key": "", "solutions": ""}
    starts = [(m.start(1), name) for name, heading in HEADINGS.items()
              for m in re.finditer(r"^(%s)\n\n" % heading, sheet, re.M)]
    starts.sort()
    first = starts[0][0] if starts else len(sheet)
    if not (starts and sheet.startswith(sheet[:first]) and "\nName: " not in sheet[:first]):
        found["problems"] = sheet[:first]
    for i, (at, name) in enumerate(starts):
        found[name] = sheet[at:starts[i + 1][0] if i + 1 < len(starts) else len(sheet)]
    return found


# Where a line of a text item begins anew rather than going on from the one
# above: a note on the path, the command line, the link.
NEW_LINE = re.compile(r"p \u2261 3 \(mod 4\)|p - 1 = |m < 10\^d|m \u2265 10\^d|(rootmod|mulwalk) |\S*program=")


def items_of(part):
    """The numbered items of a text part, each its lines with the wrapped
    lines joined again: [(number, [line, ...])]."""
    items = []
    for block in re.findall(r"^\d+\. .*?(?=\n\n|\Z)", part, re.M | re.S):
        lines, in_link = [], False
        for i, line in enumerate(block.split("\n")):
            text = line.strip()
            if i > 0 and (in_link or not NEW_LINE.match(text)):
                lines[-1] += ("" if in_link else " ") + text
            else:
                lines.append(text)
                in_link = "program=" in text
        number, first = lines[0].split(". ", 1)
        items.append((int(number), [first] + lines[1:]))
    return items


def key_of(sheet):
    """The key's items: [(answer line, the other lines, command, link)]."""
    found = []
    for number, lines in items_of(parts_of(sheet)["key"]):
        command = next(l for l in lines if re.match(r"(rootmod|mulwalk) ", l))
        link = "".join(lines[lines.index(command) + 1:])
        found.append((lines[0], lines[1:lines.index(command)], command, link))
    return found


def solutions_of(sheet, name):
    """The worked solutions of a text sheet: [(command, link, screens)]."""
    part = parts_of(sheet)["solutions"]
    heads = list(re.finditer(r"^(\d+)\. (%s [^\n]*)\n((?: +\S+\n)+)\n" % name, part, re.M))
    found = []
    for i, head in enumerate(heads):
        end = heads[i + 1].start() if i + 1 < len(heads) else len(part)
        body = part[head.end():end] + ("\n" if i + 1 == len(heads) else "")  # the sheet ends with one line end
        expect(body.endswith("\n\n"), "solution %s ends with an empty line" % head.group(1))
        found.append((head.group(2), "".join(l.strip() for l in head.group(3).split("\n")), body[:-1]))
    return found


def commands_of(sheet, name):
    return [command for _, _, command, _ in key_of(sheet)]


def readable(text):
    return text.replace("\f", "^L")


class Sheets(ProgramTest):
    """Sheets: bytes, parts, layout, documents, choice, misuse."""

    def sheet(self, args, env=None):
        r = run([self.programs[args[0]]] + list(args[1:]), env=env)
        expect(r.code == 0 and r.err == "", "%s makes its sheet" % " ".join(args), r)
        return r.out

    def test_the_same_seed_gives_the_golden_sheets(self):
        update = os.environ.get("UPDATE_SHEETS") == "1"
        for file, args in GOLDEN.items():
            got = self.sheet(args)
            path = os.path.join(GOLDEN_DIR, file)
            if update:
                os.makedirs(GOLDEN_DIR, exist_ok=True)
                with open(path, "w", encoding="utf-8", newline="") as f:
                    f.write(got)
                continue
            with open(path, encoding="utf-8", newline="") as f:
                golden = f.read()
            if got != golden:
                diff = difflib.unified_diff(golden.split("\n"), got.split("\n"), "tests/sheets/" + file, "now", lineterm="")
                expect(False, "%s differs from tests/sheets/%s:\n%s" % (" ".join(args), file,
                                                                        readable("\n".join(list(diff)[:60]))))

    def test_every_text_solution_is_print_mode_for_its_answers(self):
        # The screens as print mode writes them, but a clear of the screen
        # is an empty line: a sheet's pages break between its parts alone.
        for args in (("rootmod", "--sheet=10", "--digits=6", "--seed=2024"), ("mulwalk", "--sheet=6", "--digits=2", "--seed=1"),
                     ("mulwalk", "--sheet=3", "--digits=9", "--seed=5")):
            name = args[0]
            sheet = self.sheet(args)
            found = solutions_of(sheet, name)
            expect(len(found) == int(args[1].split("=")[1]), "%s: a solution an exercise" % " ".join(args))
            expect([c for c, _, _ in found] == commands_of(sheet, name), "the solutions in the key's order")
            for command, link, screens in found:
                expect(link == "?program=%s&answers=%s" % (name, ",".join(command.split()[1:])), "the link of `%s`" % command)
                r = run([self.programs[name]] + command.split()[1:])
                expect(r.code == 0 and screens == r.out.replace("\f\n", "\n"), "the solution of `%s` is print mode's" % command, r)

    def test_every_format_holds_print_modes_documents(self):
        # Each solution is print mode's body for its answers, its conclusion a
        # heading below the solution's own.
        conclusion = {"markdown": ("\n## Conclusion\n", "\n#### Conclusion\n"), "html": ("<h2>Conclusion</h2>", "<h4>Conclusion</h4>"),
                      "latex": ("\\subsection*{Conclusion}", "\\subsubsection*{Conclusion}")}
        body = {"markdown": (lambda d: d.index("\n\n") + 2, len), "html": (lambda d: d.index("</h1>\n") + 6, lambda d: d.rindex("</main>")),
                "latex": (lambda d: d.index("}\n\n", d.index("\\section*{")) + 3, lambda d: d.rindex("\\end{document}"))}
        for name, digits in (("rootmod", "5"), ("mulwalk", "3")):
            commands = commands_of(self.sheet((name, "--sheet=4", "--digits=" + digits, "--seed=9")), name)
            for fmt, (start, end) in body.items():
                sheet = self.sheet((name, "--sheet=4", "--digits=" + digits, "--seed=9", "--format=" + fmt))
                at = 0
                for command in commands:
                    r = run([self.programs[name], "--format=" + fmt] + command.split()[1:])
                    own = r.out[start(r.out):end(r.out)].strip()
                    expect(r.code == 0 and own.count(conclusion[fmt][0]) == 1, "print mode's %s for `%s`" % (fmt, command), r)
                    for piece in own.split(conclusion[fmt][0]):
                        found = sheet.find(piece.strip(), at)
                        expect(found > at, "the %s sheet holds, in order, print mode's body for `%s`" % (fmt, command))
                        at = found
                    expect(sheet.count(conclusion[fmt][1]) == len(commands) and conclusion[fmt][0] not in sheet,
                           "%s: each conclusion a heading below its solution's" % fmt)

    def test_problems_hold_no_command_line_link_or_solution(self):
        cases = [(name, digits, fmt) for name, digits in (("rootmod", "1"), ("rootmod", "9"), ("rootmod", "18"),
                                                          ("mulwalk", "1"), ("mulwalk", "9"))
                 for fmt in ("text", "markdown", "html", "latex")]
        for name, digits, fmt in cases:
            args = (name, "--sheet=10", "--digits=" + digits, "--seed=4", "--part=problems", "--format=" + fmt,
                    "--page-url=" + PAGE)
            sheet = self.sheet(args)
            what = " ".join(args)
            for given in (r"\?program=", "answers=", "Seed", "made again", "--sheet", "Answer key", "Worked solutions",
                          "Enter", "Conclusion", "\u00b1", r"\\pm\b", "composite", "nonresidue", "\f"):
                expect(not re.search(given, sheet), "%s holds %r" % (what, given))
            expect(not re.search(r"\b%s -?\d" % name, sheet), "%s holds a command line" % what)
            expect("Name:" in sheet and "Date:" in sheet, "%s has lines for the name and the date" % what)
            problems = {"text": r"^\d+\. (Find|Reduce) ", "markdown": r"^\d+\. (Find|Reduce) ",
                        "html": r"<li><p>(Find|Reduce) ", "latex": r"\\item (Find|Reduce) "}[fmt]
            expect(len(re.findall(problems, sheet, re.M)) == 10, "%s: its ten problems" % what)

    def test_the_key_is_one_right_item_an_exercise(self):
        # Each item checked here with Python's exact integers: a root that
        # squares to a and is the smaller, modulo a prime; no root by Euler's
        # criterion; a composite's factors; mulwalk's residue. (The C++ test
        # Keys.RightForEveryExerciseOfEverySize holds each criterion too.)
        def prime(n):
            if n < 2:
                return False
            for q in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
                if n % q == 0:
                    return n == q
            d, s = n - 1, 0
            while d % 2 == 0:
                d, s = d // 2, s + 1
            for q in (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37):
                x = pow(q, d, n)
                if x in (1, n - 1):
                    continue
                for _ in range(s - 1):
                    x = x * x % n
                    if x == n - 1:
                        break
                else:
                    return False
            return True

        kinds = set()
        for name, sizes in (("rootmod", (2, 5, 11, 18)), ("mulwalk", (1, 4, 9))):
            for digits in sizes:
                for seed in (1, 2):
                    args = (name, "--sheet=10", "--digits=%d" % digits, "--seed=%d" % seed, "--part=key")
                    key = key_of(self.sheet(args))
                    where = " ".join(args)
                    expect([n for n, _ in items_of(parts_of(self.sheet(args))["key"])] == list(range(1, 11)),
                           "%s: one item an exercise" % where)
                    for answer, _, command, link in key:
                        values = [int(v) for v in command.split()[1:]]
                        expect(link == "?program=%s&answers=%s" % (name, ",".join(command.split()[1:])),
                               "%s: the link of `%s`" % (where, command))
                        if name == "mulwalk":
                            d, a, b, m = values
                            expect(answer == "%d*%s \u2261 %d (mod %d)" % (a, b if b >= 0 else "(%d)" % b, a * b % m, m),
                                   "%s: `%s` is %s" % (where, command, answer))
                            continue
                        a, p = values
                        root = re.fullmatch(r"x \u2261 (\u00b1?)(\d+) \(mod (\d+)\)", answer)
                        no_root = re.fullmatch(r"No root: (\d+) is a quadratic nonresidue of (\d+), as "
                                               r"\1\^\(\(p-1\)/2\) \u2261 -1 \(mod \2\)\.", answer)
                        composite = re.fullmatch(r"p = (\d+) = ([\d\u2219]+)(, a Carmichael number,)? is composite, "
                                                 r"shown by (.*?)(; x\u00b2 \u2261 \d+ \(mod \d+\) is solvable all the same)?\.",
                                                 answer)
                        if root:
                            x = int(root.group(2))
                            expect(int(root.group(3)) == p and prime(p) and x * x % p == a % p and 2 * x <= p,
                                   "%s: `%s` gives %s" % (where, command, answer))
                            kinds.add("root")
                        elif no_root:
                            expect(prime(p) and pow(a, (p - 1) // 2, p) == p - 1, "%s: `%s` gives %s" % (where, command, answer))
                            kinds.add("no root")
                        elif composite:
                            factors = [int(f) for f in composite.group(2).split("\u2219")]
                            expect(int(composite.group(1)) == p and math.prod(factors) == p and len(factors) >= 2
                                   and all(prime(f) for f in factors), "%s: `%s` gives %s" % (where, command, answer))
                            if composite.group(4) == "Fermat's little theorem":
                                expect(math.gcd(a, p) == 1 and pow(a, p - 1, p) != 1, "%s: Fermat's a: %s" % (where, command))
                            kinds.add(composite.group(4))
                        else:
                            expect(False, "%s: `%s` has no key item of a known kind: %r" % (where, command, answer))
        expect(kinds >= {"root", "no root", "Euler's criterion", "Fermat's little theorem",
                         "a square root of 1 other than \u00b11"}, "every kind of item: %s" % kinds)

    def test_page_url_makes_every_link_absolute_in_every_format(self):
        links = {
            "text": lambda s: re.findall(r"^ +(\S*program=\S*(?:\n +\S+)*)$", s, re.M),
            "markdown": lambda s: re.findall(r"\]\(<([^>]*)>\)", s),
            "html": lambda s: re.findall(r'<a href="([^"]*)"', s),
            "latex": lambda s: re.findall(r"\\href\{([^}]*)\}", s),
        }
        for name in self.programs:
            for fmt, find in links.items():
                base = (name, "--sheet=5", "--seed=6", "--format=" + fmt)
                relative = find(self.sheet(base))
                expect(len(relative) == 10 and all(l.startswith("?program=") for l in relative),
                       "%s: relative links without --page-url: %s" % (" ".join(base), relative))
                sheet = self.sheet(base + ("--page-url=" + PAGE,))
                absolute = [re.sub(r"\n +", "", l) for l in find(sheet)]
                expect(len(absolute) == 10 and all(l.startswith(PAGE.replace("&", "&amp;") + "&amp;program=" if fmt == "html"
                                                                else PAGE + "&program=") for l in absolute),
                       "%s --page-url: every link absolute: %s" % (" ".join(base), absolute))
                expect("?program=" not in sheet.replace(PAGE, ""), "%s --page-url: no relative link is left" % " ".join(base))
        # The page's own query is kept and a fragment goes last.
        key = key_of(self.sheet(("rootmod", "--sheet=1", "--seed=1", "--part=key", "--page-url=https://x.example/p#top")))
        expect(re.fullmatch(r"https://x\.example/p\?program=rootmod&answers=\d+,\d+#top", key[0][3]), key)

    def test_text_lines_within_80_columns_and_page_breaks_between_parts(self):
        cases = [(name, count, digits, seed, extra)
                 for name, sizes in (("rootmod", ("1", "4", "9", "13", "18", "1-18")), ("mulwalk", ("1", "2", "5", "9", "1-9")))
                 for digits in sizes for count, seed in ((10, 1), (20, 77))
                 for extra in ((), ("--page-url=https://course.example.edu/a/rather/long/path/to/the/number-theory/page/"
                                    "index.html?lang=en", "--title=" + "A title as long as a teacher may want it, " * 3))]

        def one(case):
            name, count, digits, seed, extra = case
            args = (name, "--sheet=%d" % count, "--digits=" + digits, "--seed=%d" % seed) + extra
            return args, run([self.programs[name]] + list(args[1:]))

        with ThreadPoolExecutor(max_workers=8) as pool:
            for args, r in pool.map(one, cases):
                what = " ".join(args)
                expect(r.code == 0, what, r)
                long = [l for l in r.out.split("\n") if len(l) > 80]
                expect(not long, "%s: lines past 80 columns: %s" % (what, long[:3]))
                lines = r.out.split("\n")
                breaks = [i for i, l in enumerate(lines) if "\f" in l]
                expect(len(breaks) == 2 and all(lines[i] == "\f" for i in breaks), "%s: two page breaks" % what)
                expect([lines[i + 1] for i in breaks] == ["Answer key", "Worked solutions"],
                       "%s: the breaks part the problems, the key and the solutions" % what)
        # One part alone has no page break at all.
        for part in ("problems", "key", "solutions"):
            sheet = self.sheet(("mulwalk", "--sheet=4", "--digits=3", "--seed=2", "--part=" + part))
            expect("\f" not in sheet, "--part=%s: no page break" % part)

    def test_the_documents_read_back(self):
        """pdflatex compiles every LaTeX sheet without error or overfull box,
        pandoc reads every Markdown sheet (its lists, headings and
        mathematics), and every HTML sheet passes print mode's HTML checks."""
        cases = [("rootmod", "10", "18", "3"), ("rootmod", "10", "1-18", "8"), ("mulwalk", "6", "9", "3"),
                 ("mulwalk", "10", "1-9", "4"), ("rootmod", "3", "2", "1")]
        extra = ("--title=Week 5: \"roots\" & powers -- 100% #1 ~ {x} \\ $y$", "--page-url=" + PAGE + "#a_b~c")
        jobs = [(name, count, digits, seed, fmt, part) for name, count, digits, seed in cases
                for fmt in ("markdown", "html", "latex") for part in ("all", "key")]

        def one(job):
            name, count, digits, seed, fmt, part = job
            args = (name, "--sheet=" + count, "--digits=" + digits, "--seed=" + seed, "--format=" + fmt,
                    "--part=" + part) + extra
            r = run([self.programs[name]] + list(args[1:]))
            checked = None
            if r.code == 0 and fmt == "latex" and documents.PDFLATEX:
                checked = documents.pdflatex(r.out)
            elif r.code == 0 and fmt == "markdown" and documents.PANDOC:
                checked = [documents.pandoc_json(r.out, reader) for reader in ("commonmark_x", "gfm", "markdown")]
            return args, r, checked

        with ThreadPoolExecutor(max_workers=6) as pool:
            for args, r, checked in pool.map(one, jobs):
                what = " ".join(args)
                expect(r.code == 0, what, r)
                count = int(args[1].split("=")[1])
                fmt = args[4].split("=")[1]
                if fmt == "latex" and checked:
                    code, log, pdf_text = checked
                    errors = [line for line in log.split("\n") if line.startswith("!")]
                    expect(code == 0 and not errors, "pdflatex on %s: %s" % (what, errors))
                    expect("Overfull \\hbox" not in log, "pdflatex on %s: a line past the margin\n%s" %
                           (what, "\n".join(l for l in log.split("\n") if "Overfull" in l)))
                    expect('Week 5: "roots" & powers -- 100% #1 ~ {x} \\ $y$' in " ".join(pdf_text.split()),
                           "%s: the title as typed" % what)
                elif fmt == "markdown" and checked:
                    for reader, read in zip(("commonmark_x", "gfm", "markdown"), checked):
                        blocks = read["blocks"]
                        lists = [b for b in blocks if b["t"] == "OrderedList"]
                        headings = [documents.inline_text(b["c"][2]) for b in blocks if b["t"] == "Header"]
                        expect(headings[0] == 'Week 5: "roots" & powers -- 100% #1 ~ {x} \\ $y$',
                               "%s through %s: the title as typed: %r" % (what, reader, headings[0]))
                        parts = ["Answer key"] + (["Worked solutions"] if "all" in args[5] else [])
                        expect([h for h in headings if h in HEADINGS.values()] == parts, "%s: the parts" % what)
                        expect(len(lists) == (2 if "all" in args[5] else 1) and
                               all(len(l["c"][1]) == count for l in lists), "%s through %s: the lists" % (what, reader))
                        # (pandoc's gfm reads no $...$ but with +tex_math_dollars.)
                        expect(reader == "gfm" or '"t": "Math"' in json.dumps(read),
                               "%s through %s: mathematics read as mathematics" % (what, reader))
                elif fmt == "html":
                    parsed = documents.html_text(r.out)
                    operator = "(?:=|≡|&lt;|&gt;|≤|≥|⋅|\\+|−|/|±)"
                    expect(not re.search("<math><mo>%s|<mo>%s</mo></math>" % (operator, operator), r.out),
                           what + ": a bare operator at a formula's end")
                    expect("′</mo>" not in r.out, what + ": a prime outside its identifier")
                    expect(parsed.tags["ol"] == (2 if "all" in args[5] else 1) and parsed.tags["li"] == count * parsed.tags["ol"],
                           "%s: the numbered lists" % what)
                    expect(re.search(r"<h1>Week 5: \"roots\" &amp; powers -- 100% #1 ~ \{x\} \\ \$y\$</h1>", r.out),
                           "%s: the title escaped" % what)

    def test_a_rootmod_sheet_shows_every_path(self):
        sheet = self.sheet(("rootmod", "--sheet=10", "--digits=6", "--seed=2024"))
        key = " ".join(answer + " " + " ".join(notes) for answer, notes, _, _ in key_of(sheet))
        for words in ("p \u2261 3 (mod 4)", "a long table of passes", "No root", "a Carmichael number",
                      "Euler's criterion", "Fermat's little theorem", "a square root of 1"):
            expect(words in key, "the key says %r" % words)
        screens = "".join(s for _, _, s in solutions_of(sheet, "rootmod"))
        for stop in list(STOPS.values()) + [" is a quadratic nonresidue of "]:
            expect(stop in screens, "a solution stops with %r" % stop)
        # Mostly primes where a has a root.
        roots = sum(1 for answer, _, _, _ in key_of(sheet) if answer.startswith("x \u2261 \u00b1"))
        expect(roots > 5, "most exercises have a root (%d of 10)" % roots)
        for command in commands_of(sheet, "rootmod"):
            expect(len(command.split()[2]) == 6, "p of 6 digits: %s" % command)

    def test_a_mulwalk_sheet_of_two_takes_both_paths(self):
        for digits in range(1, 10):
            for seed in (1, 2, 3):
                sheet = self.sheet(("mulwalk", "--sheet=2", "--digits=%d" % digits, "--seed=%d" % seed))
                direct = [", we may calculate a*b," in s for _, _, s in solutions_of(sheet, "mulwalk")]
                expect(sorted(direct) == [False, True], "d = %d, seed %d: direct and loop" % (digits, seed))
                for command in commands_of(sheet, "mulwalk"):
                    d, a, b, m = (int(v) for v in command.split()[1:])
                    expect(d == digits and abs(a) <= 10 ** (2 * d) and abs(b) <= 10 ** (2 * d)
                           and 4 <= m <= 10 ** (2 * d) // 3, "within the bounds, m above 3: %s" % command)

    def test_a_drawn_seed_is_shown_and_makes_the_sheet_again(self):
        for name in self.programs:
            sheet = self.sheet((name, "--sheet=3"))
            again = re.search(r"^  (%s --sheet=3 --digits=\d+ --seed=\d+)$" % name, sheet, re.M)
            expect(again and "Seed" not in parts_of(sheet)["problems"], "the key names the seed: %s" % sheet[:400])
            expect(self.sheet(again.group(1).split()) == sheet, "its command makes it again")
            # The problems alone give nothing away: their seed and the
            # command that makes their key go to standard error.
            r = run([self.programs[name], "--sheet=3", "--part=problems"])
            said = re.fullmatch(r"%s: the key to these problems: (%s --sheet=3 --digits=\d+ --seed=\d+ --part=key)\n" %
                                (name, name), r.err)
            expect(r.code == 0 and said and "Seed" not in r.out, "the problems' seed on standard error", r)
            key = self.sheet(said.group(1).split())
            for (_, problem), command in zip(items_of(r.out), commands_of(key, name)):
                answers = command.split()[2 if name == "mulwalk" else 1:]
                expect(re.findall(r"-?\d+", " ".join(problem))[:len(answers)] == answers,
                       "the key is the problems' own: %s, %s" % (problem, command))

    def test_every_sheet_of_ten_shows_all_three_diagnoses(self):
        # From 5 digits on the composites are built to get past Euler's
        # criterion, so Fermat's theorem and a square root of 1 show too;
        # no p comes twice, a is neither 0 nor 1, and Fermat's a is prime to
        # p (a common factor would give p away).
        for digits in (5, 7, 10, 14, 18):
            for seed in (1, 2, 3):
                args = ("rootmod", "--sheet=10", "--digits=%d" % digits, "--seed=%d" % seed)
                sheet = self.sheet(args)
                found = solutions_of(sheet, "rootmod")
                where = " ".join(args)
                for name, stop in STOPS.items():
                    expect(any(stop in s for _, _, s in found), "%s shows %s's stop" % (where, name))
                moduli = [int(command.split()[2]) for command, _, _ in found]
                expect(len(set(moduli)) == len(moduli), "%s: no p twice: %s" % (where, moduli))
                for command, _, screens in found:
                    a, p = (int(v) for v in command.split()[1:])
                    expect(a > 1, "%s: a of 2 or more: %s" % (where, command))
                    if STOPS["Fermat"] in screens:
                        expect(math.gcd(a, p) == 1, "%s: Fermat's a prime to p: %s" % (where, command))

    def test_digits_spread_over_a_range(self):
        sheet = self.sheet(("rootmod", "--sheet=10", "--digits=5-8", "--seed=4"))
        expect(sheet.startswith("Square roots modulo p: 10 exercises, p of 5 to 8 digits\n"), sheet[:100])
        sizes = sorted(len(command.split()[2]) for command in commands_of(sheet, "rootmod"))
        expect(sizes[0] == 5 and sizes[-1] == 8 and len(set(sizes)) == 4, "p of 5 to 8 digits: %s" % sizes)
        sheet = self.sheet(("mulwalk", "--sheet=4", "--digits=2-3", "--seed=4"))
        expect(sheet.startswith("Products modulo m: 4 exercises, d = 2 to 3\n"), sheet[:100])
        expect(sorted(int(c.split()[1]) for c in commands_of(sheet, "mulwalk")) == [2, 2, 3, 3], sheet[:600])
        expect(self.sheet(("rootmod", "--sheet=1", "--digits=1", "--seed=4")).startswith(
            "Square roots modulo p: 1 exercise, p of 1 digit\n"), "1 digit, not 1 digits")
        # A title of the teacher's own goes above the size and kind.
        sheet = self.sheet(("rootmod", "--sheet=1", "--digits=1", "--seed=4", "--title=Week 5"))
        expect(sheet.startswith("Week 5\n\nSquare roots modulo p: 1 exercise, p of 1 digit\n"), sheet[:100])

    def test_kinds_choose_the_paths(self):
        stops = {"euler": STOPS["Euler"], "fermat": STOPS["Fermat"], "root-of-one": STOPS["a square root of 1"],
                 "no-root": " is a quadratic nonresidue of "}
        for kinds in (("fermat", "root-of-one"), ("euler",), ("no-root", "euler")):
            args = ("rootmod", "--sheet=6", "--digits=9", "--kinds=" + ",".join(kinds), "--seed=8")
            screens = [s for _, _, s in solutions_of(self.sheet(args), "rootmod")]
            for s in screens:
                expect(any(stops[kind] in s for kind in kinds), "%s: only %s" % (" ".join(args), kinds))
            for kind in kinds:
                expect(any(stops[kind] in s for s in screens), "%s: each of %s" % (" ".join(args), kinds))
        # The kinds the programs know are the ones --help lists.
        for name in self.programs:
            refused = run([self.programs[name], "--sheet=1", "--kinds=none"]).err
            kinds = re.search(r"--kinds takes a list of the kinds (.*) \(between commas\)", refused).group(1)
            sheets = run([self.programs[name], "--help"]).out.split("\nSHEETS\n", 1)[1]
            for kind in kinds.split(", "):
                expect(re.search(r"^    %s  " % re.escape(kind), sheets, re.M), "%s --help lists %s" % (name, kind))
        for kind, direct in (("direct", True), ("loop", False)):
            sheet = self.sheet(("mulwalk", "--sheet=4", "--kinds=" + kind, "--seed=1"))
            for _, _, s in solutions_of(sheet, "mulwalk"):
                expect((", we may calculate a*b," in s) == direct, "mulwalk --kinds=%s" % kind)

    def test_exercises_go_from_easiest_to_hardest_unless_shuffled(self):
        # rootmod: the root at once, the tables of passes by k, no root, the
        # composites (Euler's criterion, Fermat's theorem, a square root of 1).
        def place(screens):
            for rank, stop in enumerate(STOPS.values()):
                if stop in screens:
                    return (3 + rank, 0)
            if " is a quadratic nonresidue of " in screens:
                return (2, 0)
            k = re.search(r"z = \d+, k = (\d+) ", screens)
            return (1, int(k.group(1))) if k else (0, 0)

        args = ["rootmod", "--sheet=10", "--digits=7", "--seed=12"]
        sheet = self.sheet(args)
        places = [place(s) for _, _, s in solutions_of(sheet, "rootmod")]
        expect(places == sorted(places) and places[0][0] == 0 and places[-1][0] == 5, "graded: %s" % places)
        shuffled = commands_of(self.sheet(args + ["--order=shuffled"]), "rootmod")
        commands = commands_of(sheet, "rootmod")
        expect(sorted(shuffled) == sorted(commands) and shuffled != commands, "shuffled: %s" % shuffled)
        graded = self.sheet(args + ["--order=graded"])
        expect(parts_of(graded)["problems"] == parts_of(sheet)["problems"] and key_of(graded) == key_of(sheet),
               "graded is the order without --order")
        # mulwalk: the direct path, then the loop by its passes.
        sheet = self.sheet(("mulwalk", "--sheet=8", "--digits=3", "--seed=12"))
        places = [(0, 0) if ", we may calculate a*b," in s else (1, s.count("We divide g into a"))
                  for _, _, s in solutions_of(sheet, "mulwalk")]
        expect(places == sorted(places) and places[0][0] == 0 and places[-1][0] == 1, "mulwalk graded: %s" % places)

    def test_results_of_zero_are_rare_past_one_digit(self):
        for digits in (2, 3):
            key = key_of(self.sheet(("mulwalk", "--sheet=40", "--digits=%d" % digits, "--seed=3", "--part=key")))
            zeros = sum(1 for answer, _, _, _ in key if " \u2261 0 (mod " in answer)
            expect(zeros <= 2, "d = %d: %d results of 0 in 40" % (digits, zeros))

    def test_made_again_by_names_every_option_given(self):
        for args in (["rootmod", "--sheet", "3", "--kinds=euler,no-root", "--order=shuffled", "--digits", "6-7",
                      "--seed=3", "--format=markdown", "--part=key", "--title=It's week 5", "--page-url=" + PAGE],
                     ["mulwalk", "--format", "text", "--kinds=loop", "--sheet=2", "--seed=9", "--part", "solutions"],
                     ["mulwalk", "--sheet=2", "--seed=9", "--title", "Week 6: \"products\" $x$ `y`",
                      "--page-url=https://a.example/very/long/path/" + "x" * 90]):
            sheet = self.sheet(args)
            if "--format=markdown" in args:
                again = re.search(r"made again by `(%s --sheet[^`]*)`" % args[0], sheet).group(1)
            else:
                again = re.search(r"made again by\n  (%s --sheet.*?)\n\n" % args[0], sheet, re.S).group(1)
            # The command as the shell reads it.
            words = subprocess.run(["sh", "-c", "set -- %s; for a in \"$@\"; do printf '%%s\\0' \"$a\"; done" %
                                    again.split(" ", 1)[1]], capture_output=True, text=True).stdout.split("\0")[:-1]
            given = [arg.split("=")[0] for arg in args[1:] if arg.startswith("--")]
            named = [word.split("=")[0] for word in words]
            expect(set(given) <= set(named), "`%s` names %s" % (again, given))
            for arg in args[1:]:
                if arg.startswith(("--title=", "--page-url=")):
                    expect(arg in words, "`%s` gives %s as given" % (again, arg))
            expect(self.sheet([args[0]] + words) == sheet, "`%s` makes the same sheet" % again)

    def test_a_text_sheet_in_the_locale_and_documents_in_utf8(self):
        sheet = self.sheet(("rootmod", "--sheet=2", "--seed=1"), env={"LC_ALL": "C"})
        expect(sheet.isascii() and "x^2 = " in sheet, "a text sheet's glyphs as ASCII under LC_ALL=C")
        long = [l for l in sheet.split("\n") if len(l) > 80 and not l.startswith(("Hence", "Put"))]
        expect(not long, "under LC_ALL=C too, the sheet's own lines within 80 columns: %s" % long)
        for fmt in ("markdown", "html", "latex"):
            document = self.sheet(("rootmod", "--sheet=2", "--seed=1", "--format=" + fmt), env={"LC_ALL": "C"})
            expect(document == self.sheet(("rootmod", "--sheet=2", "--seed=1", "--format=" + fmt)),
                   "a %s sheet is the same UTF-8 whatever the locale" % fmt)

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
            ("mulwalk", ["--title=Week 5"], "mulwalk: the options of a sheet go with --sheet=N\n"),
            ("mulwalk", ["--sheet=2", "--sheet=3"], "twice"),
            ("rootmod", ["--sheet=2", "10", "13"], "no other arguments"),
            ("rootmod", ["--sheet=2", "--format=pdf"], "text, markdown, html, latex"),
            ("rootmod", ["--sheet=2", "--digits=9-5"], "1 to 18, or a range of them A-B"),
            ("mulwalk", ["--sheet=2", "--digits=2-10"], "1 to 9, or a range"),
            ("rootmod", ["--sheet=2", "--kinds=roots"], "at-once, passes, many-passes, no-root, euler, fermat, root-of-one"),
            ("mulwalk", ["--sheet=2", "--kinds=direct,"], "direct, loop"),
            ("rootmod", ["--sheet=2", "--order=random"], "graded (from easiest to hardest) or shuffled"),
            ("rootmod", ["--sheet=2", "--part=answers"], "problems, key, solutions or all"),
            ("mulwalk", ["--sheet=2", "--part"], "needs a value"),
            ("rootmod", ["--sheet=2", "--page-url=course/page.html"], "absolute address"),
            ("rootmod", ["--sheet=2", "--page-url=https://a.example/my page"], "absolute address"),
            ("rootmod", ["--sheet=2", "--page-url=https://a.example/\"><script>"], "absolute address"),
            ("mulwalk", ["--sheet=2", "--page-url="], "absolute address"),
            ("rootmod", ["--kinds=euler"], "--sheet"),
        ]
        for name, args, says in cases:
            r = run([self.programs[name]] + args)
            expect(r.code == 2 and r.out == "", "%s %s: status 2, nothing on stdout" % (name, args), r)
            expect(says in r.err and "usage: %s" % name in r.err, "the error says %r, then the usage" % says, r)
