"""The README's examples are what the programs do: every command of the
programs that README.md shows (taken from README.md itself) is run and held
against what the text around it says, the sessions' output exactly; and the
examples of answers in its tables and its section on numbers give what they
are said to give. A command example that no check here knows how to hold
fails the test, so that a new one cannot go unchecked."""

import collections
import os
import re
import subprocess
import tempfile

from cli import SOURCE, Failure, ProgramTest, expect, run

QUESTIONS = {"rootmod": ["a", "p"], "mulwalk": ["d", "a", "b", "m"]}
COMMAND = r"(?:rootmod|mulwalk)(?: [^`\n]*)?"


def readme():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        return f.read()


def prose(text):
    """The text outside fenced and indented code blocks."""
    text = re.sub(r"^```\n.*?^```$", "", text, flags=re.S | re.M)
    return re.sub(r"^    .*$", "", text, flags=re.M)


def section(text, heading):
    return text.split("\n## %s\n" % heading, 1)[1].split("\n#", 1)[0]


def lines(text):
    return text.split("\n")[:-1] if text.endswith("\n") else text.split("\n")


def invoke(programs, command):
    args = command.split()
    return run([programs[args[0]]] + args[1:])


def expect_typed_as(programs, typed, value, name="rootmod", others=("17",)):
    """The answer `typed` reads as `value`: after its echo, all is as for `value`."""
    a = run([programs[name], typed] + list(others))
    b = run([programs[name], value] + list(others))
    expect(lines(a.out)[0] == ("Enter a = " + typed).rstrip(), "the echo of %r" % typed, a)
    expect((a.code, lines(a.out)[1:], a.err) == (b.code, lines(b.out)[1:], b.err),
           "%r reads as %s" % (typed, value), a)


# ---- the command examples: each check takes the match of its pattern ----


def session(programs, m):
    """A fenced block that opens with "$ command": the output shown, exactly
    (a form feed shown as ^L; standard error where standard output is empty)."""
    r = invoke(programs, m.group(1))
    shown = m.group(2).split("\n") if m.group(2) else []
    actual = lines((r.out or r.err).replace("\f", "^L"))
    if actual != shown:
        raise Failure("the README's session of `%s` differs from the program's output:\n%s\nREADME:\n%s"
                      % (m.group(1), r, "\n".join(shown)))


def redirected(programs, m):
    """`command > file`: the file holds the text, nothing else is said."""
    args = m.group(1).split()
    with tempfile.TemporaryDirectory(prefix="readme-") as folder:
        path = os.path.join(folder, m.group(2))
        with open(path, "wb") as file:
            result = subprocess.run([programs[args[0]]] + args[1:], stdout=file, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, start_new_session=True,
                                    env=dict(os.environ, LC_ALL="C.UTF-8"))
        with open(path, encoding="utf-8") as file:
            written = file.read()
    r = invoke(programs, m.group(1))
    expect((result.returncode, result.stderr, written) == (0, b"", r.out) and r.out != "",
           "`%s` writes the text to the file" % m.group(0), r)


def takes_the_loop(programs, m):
    """mulwalk's loop: m ≥ 10^d, the split by g = [10^(2d)/m], and the right residue."""
    r = invoke(programs, m.group(1))
    d, a, b, modulus = (int(x) for x in m.group(1).split()[1:])
    expect(r.code == 0 and r.err == "", "`%s` runs" % m.group(1), r)
    expect(modulus >= 10 ** d and "We set g = [%d/m]" % 10 ** (2 * d) in r.out
           and "we may calculate a*b," not in r.out, "`%s` takes the loop" % m.group(1), r)
    expect(lines(r.out)[-1] == "%d*%d \u2261 %d (mod %d)" % (a, b, a * b % modulus, modulus),
           "`%s` ends with a*b mod m" % m.group(1), r)


def typed_as(programs, m):
    """(so `command` is q = value): that answer reads as the value."""
    args = m.group(1).split()
    at = QUESTIONS[args[0]].index(m.group(2)) + 1
    expect_typed_as(programs, args[at], m.group(3), args[0], args[at + 1:])


def help_option(programs, m):
    """`program --help`: answers at once (tests/cli/test_manual.py holds it against the page)."""
    r = invoke(programs, m.group(1))
    expect(r.code == 0 and r.err == "" and r.out.startswith(m.group(1).split()[0] + " - "),
           "`%s`" % m.group(1), r)


def synopsis(programs, m):
    """`program A P`: the program's own usage line."""
    name, rest = m.group(1).split(" ", 1)
    r = run([programs[name], "--no-such-option"])
    expect("usage: %s [%s]\n" % (name, rest) in r.err, "`%s` is the synopsis" % m.group(1), r)


def exercise_link(programs, m):
    """A sheet's exercise: its command runs, and its page link names the same answers."""
    r = invoke(programs, m.group(1))
    args = m.group(1).split()
    expect(r.code == 0 and r.out != "", "`%s` runs" % m.group(1), r)
    expect(m.group(2) == "?program=%s&answers=%s" % (args[0], ",".join(args[1:])),
           "`%s` is the link of `%s`" % (m.group(2), m.group(1)))


def practice_exercise(programs, m):
    """The Practice panel's exercise: the sheet's command names it as its exercise N."""
    r = invoke(programs, m.group(3))
    problem = re.sub(r"\s+", " ", m.group(1))
    # The sheet's text wraps a problem at 80 columns, its label in front;
    # the problems come first.
    found = re.search(r"^%s\. (.*?)\n\n" % m.group(2), r.out, re.M | re.S)
    expect(r.code == 0 and found is not None, "`%s` makes a sheet" % m.group(3), r)
    expect(re.sub(r"\s+", " ", found.group(1)) == problem,
           "exercise %s of `%s` is \"%s\"" % (m.group(2), m.group(3), problem), r)


def ends_under_c(programs, m):
    """What a run's last line is where the locale is not UTF-8."""
    args = m.group(1).split()
    r = run([programs[args[0]]] + args[1:], env={"LC_ALL": "C"})
    expect(r.code == 0 and lines(r.out)[-1] == m.group(2),
           "`%s` ends `%s` under LC_ALL=C" % (m.group(1), m.group(2)), r)


CHECKS = [
    (r'"New exercise" states a problem in the words of the sheet, e\.g\. "([^"]+)", and says which sheet it '
     r"comes from \(exercise (\d+) of\s+`(%s)`" % COMMAND, practice_exercise, True),
    (r"line\s+\(`(%s)`\)\s+and\s+its\s+page\s+link\s+\(`([^`]+)`" % COMMAND, exercise_link, True),
    (r"^```\n\$ (%s)\n(.*?)\n?^```$" % COMMAND, session, False),
    (r"`(%s) > (\S+)`" % COMMAND, redirected, True),
    (r"`(mulwalk [^`]*)` takes the loop instead \(m \u2265 10\^d\)", takes_the_loop, True),
    (r"\(so `(%s)` is (\w) = (\S+)\)" % COMMAND, typed_as, True),
    (r"`((?:rootmod|mulwalk) --help)`", help_option, True),
    (r"So\s+`(%s)`\s+ends\s+`([^`]+)`" % COMMAND, ends_under_c, True),
    (r"`((?:rootmod|mulwalk)(?: [A-Z])+)`", synopsis, True),
]


class ReadmeExamples(ProgramTest):
    """The README's commands and answers."""

    def test_the_markdown_reads_as_meant(self):
        text = prose(readme())
        # A table is one run of rows under its header and rule: a blank line
        # inside one leaves the rest a paragraph of pipes.
        for rows in re.findall(r"(?:^\|.*\|\n)+", text, re.M):
            lines = rows.split("\n")
            expect(len(lines) > 2 and re.match(r"^\|(?:\s*:?-+:?\s*\|)+$", lines[1]),
                   "a table without its header and rule:\n%s" % rows)
        # No paragraph says the same eight words twice (a fragment pasted twice).
        for paragraph in re.split(r"\n\s*\n", text):
            words = paragraph.split()
            seen = set()
            for at in range(len(words) - 7):
                run_of_words = tuple(words[at:at + 8])
                expect(run_of_words not in seen, "a paragraph repeats \"%s\":\n%s" % (" ".join(run_of_words),
                                                                                       paragraph))
                seen.add(run_of_words)

    def test_the_shared_texts_are_the_sources(self):
        # What the README repeats of --help and the manual pages is copied
        # from man/shared.txt, and must be what that says now.
        blocks = re.findall(r"^<!-- from man/shared.txt: ([a-z ]+) -->$", readme(), re.M)
        expect("numbers" in blocks, "the README copies the numbers: %r" % blocks)
        result = subprocess.run([os.environ.get("CMAKE", "cmake"), "-DCHECK=ON", "-P",
                                 os.path.join(SOURCE, "cmake", "texts.cmake")], capture_output=True, text=True)
        expect(result.returncode == 0, "README.md is behind man/shared.txt:\n%s" % result.stderr)

    def test_every_command_example_does_what_the_readme_says(self):
        programs = self.programs
        text = readme()
        claimed = set()
        for pattern, check, in_prose in CHECKS:
            found = list(re.finditer(pattern, prose(text) if in_prose else text, re.M | re.S))
            expect(found, "the README has an example for %s" % check.__name__)
            for m in found:
                check(programs, m)
                claimed.add(m.group(0))
        sessions = re.findall(r"^```\n\$ (rootmod|mulwalk) ", text, re.M)
        expect(set(sessions) == set(QUESTIONS), "the README has an example session of each program")
        examples = set(re.findall(r"`(%s)`" % COMMAND, prose(text)))
        examples = {e for e in examples if " " in e}
        for e in examples:
            if not any("`%s`" % e in c for c in claimed):
                raise Failure("the README's example `%s` is checked by nothing here: give it a check" % e)

    def test_the_answers_in_the_readme_give_what_it_says(self):
        programs = self.programs
        text = readme()
        numbers = section(text, "Numbers")
        # "So `12`, `-8`, ... are numbers": none is refused as text.
        listed = re.search(r"So (`.*?`) (?:\(10(?:\^| to the power )10\) )?are numbers", numbers, re.S)
        expect(listed, "the README lists numbers")
        answers = re.findall(r"`([^`]+)`", listed.group(1))
        expect(len(answers) >= 8, "the list of numbers: %r" % answers)
        for answer in answers:
            r = run([programs["rootmod"], answer, "17"])
            expect(r.code != 106 and "Runtime error" not in r.out, "`%s` is a number" % answer, r)
        # "`12.7` gives 13": rounded when stored.
        gives = re.findall(r"`([^`]+)` gives (-?\d+)", numbers)
        expect(len(gives) >= 3, "the README's roundings: %r" % gives)
        for typed, value in gives:
            expect_typed_as(programs, typed, value)
        # The exit-status table: the texts that are no number, the divisions by
        # zero, the invalid operations, the line of a lost write.
        table = collections.defaultdict(str)
        table.update(re.findall(r"^\| (\d+) \| (.*) \|$", section(text, "Exit status and run-time errors"), re.M))
        texts = [t for t in re.findall(r"`([^`]+)`", table["106"]) if not t.startswith("Runtime error")]
        expect(len(texts) >= 4, "the README's texts that are no number: %r" % texts)
        cases = [(106, [t, "17"]) for t in texts]
        for code in ("200", "207"):
            for a, p in re.findall(r"`rootmod` with (?:a = (\S+) and )?p = (\d+)", table[code]):
                cases.append((int(code), [a or "2", p]))
        if "twenty nines" in table["207"]:
            cases.append((207, ["9" * 20, "17"]))
        expect(len(cases) >= 7, "the README's run-time errors")
        for code, answers in cases:
            r = run([programs["rootmod"]] + answers)
            expect(r.code == code and lines(r.out)[-1].startswith("Runtime error %d at " % code),
                   "rootmod %s: run-time error %d" % (answers, code), r)
        line = re.search(r"`(rootmod: cannot write the text: [^`]*)`", table["74"])
        expect(line, "the README shows the line of a lost write")
        with open("/dev/full", "wb") as full:
            result = subprocess.run([programs["rootmod"], "2", "17"], stdout=full, stderr=subprocess.PIPE)
        expect((result.returncode, result.stderr.decode()) == (74, line.group(1) + "\n"),
               "rootmod 2 17 > /dev/full: %r" % (result,))
