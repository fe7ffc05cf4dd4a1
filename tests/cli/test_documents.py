"""Print mode's documents: --format=markdown, html and latex hold every word
and every value that the screens of the same run show, at least as often,
end with the same exit status as the text, and are what their readers read:
pdflatex compiles the LaTeX with no error and no overfull line, pandoc reads
the Markdown, and the HTML is one well-formed file. Answers of every kind of
character read back as typed, and the titles as read, through pandoc's three
readers, pdftotext and an HTML parser: each escape of each format is held by
a case of READ_BACK. The typesetting: one <math> a formula, a problem in
words first, both roots, signs and brackets, longtable. (tests/web/documents.test.mjs
looks at the HTML in Chromium; tests/document_test.cpp holds every prose line.)

The tools come from the environment (PDFLATEX, PANDOC, as CMake finds them);
a build that requires them (-DREQUIRE_DOCUMENT_TOOLS=ON, as scripts/test.sh
configures) fails to configure without them, so in CI these never skip."""

import collections
import html.parser
import json
import os
import re
import subprocess
import tempfile
import unicodedata
from concurrent.futures import ThreadPoolExecutor

from cli import Failure, ProgramTest, expect, run
from under_test import programs

PDFLATEX = os.environ.get("PDFLATEX", "")
PANDOC = os.environ.get("PANDOC", "")


def format_names():
    """The formats as the programs' own table names them, in their usage error."""
    r = run([programs()["rootmod"], "--format=?", "2", "17"])
    names = re.search(r"\(the formats: ([^)]*)\)", r.err)
    expect(r.code == 2 and names, "the unknown format's error lists the formats", r)
    return tuple(names.group(1).split(", "))


ALL_FORMATS = format_names()
FORMATS = tuple(f for f in ALL_FORMATS if f != "text")

# Every case of the programs' test tables: each stop, both paths and the
# loop, the bounds, 18-digit numbers and the run-time errors.
CASES = [
    ("rootmod", ["2", "17"]),
    ("rootmod", ["13", "17"]),
    ("rootmod", ["-3", "13"]),
    ("rootmod", ["3", "2"]),
    ("rootmod", ["8", "4"]),
    ("rootmod", ["2", "13"]),
    ("rootmod", ["2", "3"]),
    ("rootmod", ["5", "15"]),
    ("rootmod", ["2", "91"]),
    ("rootmod", ["3", "91"]),
    ("rootmod", ["1", "4"]),
    ("rootmod", ["1", "-3"]),
    ("rootmod", ["5", "25"]),
    ("rootmod", ["3", "148417"]),
    ("rootmod", ["2", "390937"]),
    ("rootmod", ["10", "642001"]),
    ("rootmod", ["2", "576460752340123649"]),
    ("rootmod", ["123456789012345678", "999999999999999989"]),
    ("rootmod", ["3", "1000000000000000003"]),
    ("rootmod", ["2", "2000000000000000001"]),
    ("rootmod", ["abc", "17"]),
    ("rootmod", ["5", "abc"]),
    ("rootmod", ["5", "0"]),
    ("rootmod", ["1e30", "17"]),
    ("rootmod", ["0", "0"]),
    ("rootmod", ["$x$ \\(y\\) **z** `w`", "17"]),
    ("mulwalk", ["2", "1234", "-5678", "97"]),
    ("mulwalk", ["2", "1234", "-5678", "997"]),
    ("mulwalk", ["1", "12", "5", "13"]),
    ("mulwalk", ["1", "26", "5", "13"]),
    ("mulwalk", ["1", "5", "5", "33"]),
    ("mulwalk", ["1", "8", "3", "25"]),
    ("mulwalk", ["1", "-100", "100", "33"]),
    ("mulwalk", ["2", "5", "5", "100"]),
    ("mulwalk", ["9", "5", "5", "333333333333333333"]),
    ("mulwalk", ["9", "5", "5", "1000000000"]),
    ("mulwalk", ["9", "123456789012345678", "987654321098765432", "333333333333333331"]),
    ("mulwalk", ["9", "-1e18", "1e18", "333333333333333333"]),
    ("mulwalk", ["9", "1000000000000000001", "-1000000000000000000", "1000000000000000000"]),
    ("mulwalk", ["x", "1", "1", "1"]),
    ("mulwalk", ["2", "12", "y", "1"]),
]


# Answers that each need an escape of every format where they stand (in the
# title, as prose; in the question, as code), each with what it holds.
READ_BACK = [
    ('a$b&c#d%e_f{g}h~i^j\\k<l>m|"n`o\'p--q', "LaTeX's specials; quotes, dashes as typed"),
    ("!` ?` ``x'' -- --- ...", "LaTeX's ligatures; smart punctuation"),
    ("*r* _s_ [t](u) ![v](w) <b>x</b> &amp; &#65;", "emphasis, links, HTML, entities"),
    ("~x~ ^y^ ~~z~~ $x$ \\(y\\) `w` ``v``", "sub-, superscripts, strikeout, mathematics, code"),
    ("@cite :smile: http://evil.example/ www.evil.example a@b.example", "citations, emoji, bare links"),
    ("`start", "a backtick at the code span's end"),
    ("closing #", "a heading's closing #"),
    ("attributes {k=v}", "a heading's attributes"),
    ("é ü ñ â Ç å ß", "accented letters"),
]

# Runs whose rows pass column 80 where an exponent is raised from the row
# below: it lands on the row above, over another value ("Hence 20001" for
# 10001). The documents hold the values themselves; these are checked for
# the screen's words only.
OVERWRITTEN = {("rootmod", ("123456789012345678", "999999999999999989"))}


def counts(texts, pattern):
    """The runs of `pattern` in each piece of text on its own, as a multiset."""
    found = collections.Counter()
    for text in texts:
        found.update(re.findall(pattern, unicodedata.normalize("NFKC", text.replace("\u00b2", " \u00b2 "))))
    return found


def missing(screen, document):
    return {k: (n, document[k]) for k, n in screen.items() if document[k] < n}


def split_into(run, values):
    """`run` as values of the multiset, one after the other (taken from it),
    or None: where a field overflows, the screen runs its values together."""
    if not run:
        return []
    for end in range(len(run), 0, -1):
        head = run[:end]
        if values[head] > 0:
            values[head] -= 1
            rest = split_into(run[end:], values)
            if rest is not None:
                return [head] + rest
            values[head] += 1
    return None


def words_with_parts(words):
    """The words, and what is left of each on a screen where an exponent
    raised from a row too long wrapped onto it ("20nce" for "Hence"), or a
    row cut at column 80 ("has o", "rder")."""
    seen = collections.Counter(words)
    for word, n in words.items():
        for start in range(len(word)):
            for end in range(start + 1, len(word) + 1):
                if end - start < len(word):
                    seen[word[start:end]] += n
    return seen


def expect_holds(screen_text, pieces, what, r, values_too=True):
    """Every word (letters) and value (digits) of the screen, at least as often."""
    # The screen's pieces are its rows: a raised exponent is a row of its own.
    rows = screen_text.split("\n")
    lost = missing(counts(rows, r"[A-Za-z]+"), words_with_parts(counts(pieces, r"[A-Za-z]+")))
    expect(not lost, "%s: words of the screen missing (screen, document): %s" % (what, lost), r)
    if not values_too:
        return
    values = counts(pieces, r"[0-9]+")
    screen = counts(rows, r"[0-9]+")
    left = []
    for value, n in sorted(screen.items()):
        taken = min(n, values[value])
        values[value] -= taken
        left += [value] * (n - taken)
    # A run the screen cut at column 80 is part of a value.
    lost = [run for run in sorted(left, key=len)
            if split_into(run, values) is None and not any(run in v for v in values if len(v) > len(run))]
    expect(not lost, "%s: values of the screen missing: %s" % (what, lost), r)


class Text(html.parser.HTMLParser):
    """The text of an HTML body, each text node a piece, without its title
    (which repeats the answers); <kbd> texts apart."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.pieces, self.kbd, self.stack, self.tags = [], [], [], collections.Counter()

    def handle_starttag(self, tag, attrs):
        self.tags[tag] += 1
        if tag not in ("br", "wbr", "meta", "mspace", "hr", "img", "link"):
            self.stack.append(tag)

    def handle_endtag(self, tag):
        if tag in ("br", "wbr", "meta", "mspace", "hr", "img", "link"):
            return
        if not self.stack or self.stack[-1] != tag:
            raise Failure("</%s> closes <%s>" % (tag, self.stack[-1] if self.stack else "nothing"))
        self.stack.pop()

    def handle_data(self, data):
        if any(t in ("head", "h1", "style", "title") for t in self.stack):
            return
        self.pieces.append(data)
        if self.stack and self.stack[-1] == "kbd":
            self.kbd.append(data)


def html_text(document):
    parser = Text()
    parser.feed(document)
    parser.close()
    expect(not parser.stack, "elements left open: %s" % parser.stack)
    return parser


def tex_pieces(source):
    """The text of TeX source as a reader meets it: commands dropped (\\pmod
    reads "mod"), escapes undone, braces and superscripts apart."""
    source = re.sub(r"\{\\ttfamily\\char(\d+)\}", lambda m: {13: "'", 18: "`"}.get(int(m.group(1)), chr(int(m.group(1)))), source)
    source = source.replace("\\allowbreak{}", "")
    source = re.sub(r"\\[pb]mod\b|\\operatorname\{mod\}", " mod ", source)
    source = re.sub(r"\\(?:text|texttt|section\*?|subsection\*?)\b", " ", source)
    source = re.sub(r"\\[A-Za-z]+", " ", source)
    source = re.sub(r"\\(.)", r"\1", source)
    return re.split(r"[{}^$]", source)


def markdown_pieces(document):
    body = document.split("\n", 1)[1]  # the title line repeats the answers
    # Code spans (the answers) are literal text; the rest is read as TeX.
    pieces, at = [], 0
    for m in re.finditer(r"(`+) ?(.*?) ?\1(?!`)", body, re.S):
        pieces += tex_pieces(body[at:m.start()]) + [m.group(2)]
        at = m.end()
    return pieces + tex_pieces(body[at:])


def latex_pieces(document):
    body = document.split("\\begin{document}", 1)[1]
    body = re.sub(r"\\section\*\{.*?\}\n", "", body, count=1)
    return tex_pieces(body)


def pdflatex(source):
    """Compiles a LaTeX document: its log and the PDF's text."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "example.tex"), "w", encoding="utf-8") as f:
            f.write(source)
        done = subprocess.run([PDFLATEX, "-interaction=nonstopmode", "-halt-on-error", "-no-shell-escape",
                               "example.tex"], cwd=folder, capture_output=True, timeout=120,
                              stdin=subprocess.DEVNULL)
        with open(os.path.join(folder, "example.log"), encoding="latin-1") as f:
            log = f.read()
        text = ""
        pdf = os.path.join(folder, "example.pdf")
        if done.returncode == 0 and os.path.exists(pdf):
            text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], capture_output=True,
                                  timeout=60).stdout.decode("utf-8", errors="replace")
        return done.returncode, log, text


def pandoc_html(markdown):
    done = subprocess.run([PANDOC, "-f", "commonmark_x", "-t", "html", "--mathml"], input=markdown.encode(),
                          capture_output=True, timeout=120)
    return done.returncode, done.stdout.decode("utf-8", errors="replace"), done.stderr.decode(errors="replace")


def pandoc_json(markdown, reader):
    done = subprocess.run([PANDOC, "-f", reader, "-t", "json"], input=markdown.encode(), capture_output=True,
                          timeout=120)
    expect(done.returncode == 0, "pandoc -f %s: %s" % (reader, done.stderr.decode(errors="replace")))
    return json.loads(done.stdout)


def inline_text(node):
    """The text of pandoc's inlines as a reader sees it; anything the reader
    made of the text (emphasis, a link, mathematics, a smart quote) shows
    as <its kind>."""
    out = []

    def walk(x):
        if isinstance(x, list):
            for y in x:
                walk(y)
        elif isinstance(x, dict):
            kind, content = x.get("t"), x.get("c")
            if kind == "Str":
                out.append(content)
            elif kind in ("Space", "SoftBreak", "LineBreak"):
                out.append(" ")
            elif kind == "Code":
                out.append(content[1])
            else:
                out.append("<%s>" % kind)
                walk(content)
    walk(node)
    return "".join(out)


def pandoc_read(markdown, reader):
    """The title (the first heading) and the first code span, as pandoc reads them."""
    blocks = pandoc_json(markdown, reader)["blocks"]
    heading = next((inline_text(b["c"][2]) for b in blocks if b["t"] == "Header"), None)
    code = None
    for b in blocks:
        if b["t"] == "Para":
            code = next((i["c"][1] for i in b["c"] if i["t"] == "Code"), None)
            if code is not None:
                break
    return heading, code

class Documents(ProgramTest):
    """Each format of each case against the text of the same run."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.runs = {}
        jobs = [(name, tuple(answers), fmt) for name, answers in CASES for fmt in ("text",) + FORMATS]

        def one(job):
            name, answers, fmt = job
            args = [cls.programs[name]] + (["--format=" + fmt] if fmt != "text" else []) + ["--"] + list(answers)
            return job, run(args)

        with ThreadPoolExecutor(max_workers=8) as pool:
            cls.runs = dict(pool.map(one, jobs))

    def cases(self):
        for name, answers in CASES:
            yield name, tuple(answers), self.runs[(name, tuple(answers), "text")]

    def test_text_is_print_mode_byte_for_byte(self):
        for name, answers, text in self.cases():
            r = run([self.programs[name], "--format=text", "--"] + list(answers))
            expect((r.code, r.out, r.err) == (text.code, text.out, text.err), "--format=text %s %s" % (name, answers), r)
            r = run([self.programs[name], "--format", "text", "--"] + list(answers))
            expect((r.code, r.out, r.err) == (text.code, text.out, text.err), "--format text %s %s" % (name, answers), r)

    def test_every_format_ends_as_the_text_does(self):
        for name, answers, text in self.cases():
            for fmt in FORMATS:
                r = self.runs[(name, answers, fmt)]
                what = "%s --format=%s %s" % (name, fmt, list(answers))
                expect(r.code == text.code and r.err == text.err, what + ": the status and stderr of the text", r)
                expect((r.out == "") == (text.out == ""), what + ": output exactly when the text has some", r)

    def test_the_documents_hold_every_word_and_value_of_the_screen(self):
        for name, answers, text in self.cases():
            if not text.out:
                continue
            screen = text.out.replace("\f", "")
            for fmt, pieces in (("markdown", markdown_pieces), ("latex", latex_pieces),
                                ("html", lambda d: html_text(d).pieces)):
                r = self.runs[(name, answers, fmt)]
                expect_holds(screen, pieces(r.out), "%s --format=%s %s" % (name, fmt, list(answers)), r,
                             (name, answers) not in OVERWRITTEN)

    def test_each_question_appears_with_its_answer(self):
        for name, answers, text in self.cases():
            if not text.out:
                continue
            r = self.runs[(name, answers, "html")]
            typed = [a.strip() for a in answers]
            given = html_text(r.out).kbd
            expect(given == typed[:len(given)] and len(given) >= 1, "the answers as typed, each in a <kbd>: %s"
                   % given, r)
            if text.code == 0:
                expect(given == typed, "every question with its answer", r)

    def test_the_layout_devices_become_the_mediums_own(self):
        r = self.runs[("rootmod", ("2", "17"), "html")]
        expect(r.out.startswith("<!DOCTYPE html>\n") and r.out.endswith("</html>\n"), "a standalone HTML5 file", r)
        expect("<script" not in r.out, "no script", r)
        expect('<table class="passes">' in r.out and r.out.count("<tr>") == 4, "the passes as a table: 3 rows", r)
        expect("<msup><mn>2</mn><mrow><mn>4</mn></mrow></msup>" in r.out, "16 = 2^4*1: a superscript", r)
        expect('<h2>Conclusion</h2>\n<p class="conclusion"><span class="nb"><math><msup><mn>6</mn>' in r.out,
               "the root concludes", r)
        r = self.runs[("rootmod", ("2", "17"), "latex")]
        expect("2^{4} \\cdot 1" in r.out and "\\pmod{17}" in r.out and "\\equiv" in r.out, "TeX mathematics", r)
        expect("\\begin{longtable}{rrrrrr}" in r.out and "\\endhead" in r.out,
               "the passes as a longtable, its header on every page", r)
        r = self.runs[("rootmod", ("2", "17"), "markdown")]
        expect("$16 = 2^{4} \\cdot 1$" in r.out and "| ---: |" in r.out, "$...$ mathematics, a pipe table", r)
        # mulwalk: the remembered column lines up the relations; a clear starts a section.
        r = self.runs[("mulwalk", ("2", "1234", "-5678", "997"), "html")]
        expect(r.out.count("<section>") == 2, "two screens, two sections", r)
        expect("Press any key" not in r.out, "no pause line", r)
        expect('<td><math><mo form="infix">=</mo><mn>9970</mn></math></td></tr>\n'
               '<tr><td></td><td><math><mo form="infix">≤</mo><mn>10000</mn><mo>.</mo></math></td></tr>' in r.out,
               "≤ 10000 under = 9970", r)
        r = self.runs[("mulwalk", ("2", "1234", "-5678", "997"), "markdown")]
        expect("\\begin{aligned}" in r.out and "\n***\n" in r.out, "aligned steps, a thematic break", r)
        # Every stop concludes; so does a run-time error, with its report.
        for name, answers, text in self.cases():
            if text.out:
                r = self.runs[(name, answers, "html")]
                expect("<h2>Conclusion</h2>" in r.out, "%s %s concludes" % (name, list(answers)), r)
                if "Runtime error" in text.out:
                    report = text.out.strip().split("\n")[-1]
                    expect("<code>%s</code>" % report in r.out, "the report is the conclusion", r)

    def test_the_problem_in_words_first_and_both_roots_last(self):
        problems = {
            ("rootmod", ("2", "17")): "Find x with x2 ≡ 2 (mod 17).",
            ("rootmod", ("-3", "13")): "Find x with x2 ≡ −3 (mod 13).",
            ("mulwalk", ("2", "1234", "-5678", "997")):
                "Reduce 1234⋅(−5678) modulo 997 with arithmetic up to 4 digits.",
        }
        for (name, answers), words in problems.items():
            r = self.runs[(name, answers, "html")]
            problem = re.search(r'<p class="problem">(.*?)</p>', r.out)
            expect(problem and r.out.index('class="problem"') < r.out.index("<section>"), "the problem opens it", r)
            shown = "".join(html_text(problem.group(1)).pieces)
            expect(shown.replace(" ", "") == words.replace(" ", ""), "%r: %r" % (words, shown), r)
        roots = {("2", "17"): "so the roots are x ≡ ±6 (mod 17).", ("13", "17"): "so the roots are x ≡ ±8 (mod 17).",
                 ("3", "2"): "so the root is x ≡ 1 (mod 2).", ("0", "17"): "so the root is x ≡ 0 (mod 17).",
                 ("1", "4"): None}
        for answers, words in roots.items():
            r = run([self.programs["rootmod"], "--format=html", "--"] + list(answers))
            conclusion = "".join(html_text(r.out.split("<h2>Conclusion</h2>")[1].split("</p>")[0] + "</p>").pieces).replace(" ", "")
            if words:
                expect(conclusion.endswith(words.replace(" ", "")), "the roots: %r" % words, r)
            else:
                expect("root" not in conclusion, "no root where none was found", r)

    def test_each_formula_is_one_piece_of_mathematics(self):
        glued = re.compile(r'<span class="nb">[^<]*(?:<math>.*?</math>(?:<wbr>)?)+[^<]*</span>')
        for name, answers, text in self.cases():
            r = self.runs[(name, answers, "html")]
            what = "%s %s" % (name, list(answers))
            # A piece never starts with a bare relation or operator, nor ends with one.
            operator = "(?:=|≡|&lt;|&gt;|≤|≥|⋅|\\+|−|/|±)"
            expect(not re.search("<math><mo>%s|<mo>%s</mo></math>" % (operator, operator), r.out),
                   what + ": a bare operator at an end", r)
            # What touches a formula stays on its line with it.
            loose = re.search(r"</math>[^<\s]|[^>\s]<math>", glued.sub("", r.out))
            expect(not loose, what + ": text touching a formula may wrap apart from it: %s" % loose, r)
            expect("′</mo>" not in r.out, what + ": a prime outside its identifier", r)
        # A formula is one <math>, or pieces of one joined by <wbr> where it is long.
        r = self.runs[("rootmod", ("2", "17"), "html")]
        markdown = self.runs[("rootmod", ("2", "17"), "markdown")].out
        formulas = markdown.count("$") // 2 - markdown.split("\n| $n$")[1].split("\n")[0].count("$") // 2 - 1
        firsts = len(re.findall(r"(?<!<wbr>)(?:<span class=\"nb\">[^<]*)?<math>", r.out))
        expect(firsts == formulas and r.out.count("<math>") <= formulas + 4, "rootmod 2 17: a <math> a formula", r)
        r = self.runs[("mulwalk", ("2", "1234", "-5678", "997"), "html")]
        expect("<mi>𝑎′</mi>" in r.out, "a′ one identifier", r)
        expect('<mo>⋅</mo><mrow><mo stretchy="false">(</mo><mn>−5678</mn><mo stretchy="false">)</mo></mrow>' in r.out,
               "a negative factor in brackets, with a minus sign", r)
        r = self.runs[("mulwalk", ("2", "1234", "-5678", "997"), "markdown")]
        expect("&&-" not in r.out and "&&= {-912}" in r.out, "no binary minus at a cell's start", r)
        r = self.runs[("rootmod", ("2", "17"), "latex")]
        expect("nonresidue $(\\operatorname{mod} 17)$" in r.out, "after a word one space before (mod p)", r)

    def test_answers_and_titles_read_back_as_typed(self):
        """Each case of READ_BACK typed as the first answer (a run-time
        error: the document holds its question and its title), read back
        from each format by its readers."""
        jobs = [(answer, fmt) for answer, _ in READ_BACK for fmt in FORMATS]

        def one(job):
            answer, fmt = job
            r = run([self.programs["rootmod"], "--format=" + fmt, "--", answer, "17"])
            return job, r

        with ThreadPoolExecutor(max_workers=8) as pool:
            made = dict(pool.map(one, jobs))
        for answer, why in READ_BACK:
            title = "rootmod " + answer
            what = "%r (%s)" % (answer, why)
            r = made[(answer, "html")]
            parsed = html_text(r.out)
            expect(parsed.kbd == [answer], what + ": the answer in HTML", r)
            expect(re.search(r"<h1>(.*)</h1>", r.out) and html.unescape(re.search(r"<h1>(.*)</h1>", r.out).group(1)) == title
                   and html.unescape(re.search(r"<title>(.*)</title>", r.out).group(1)) == title,
                   what + ": the title in HTML", r)
            if PANDOC:
                r = made[(answer, "markdown")]
                for reader in ("commonmark_x", "gfm", "markdown"):
                    heading, code = pandoc_read(r.out, reader)
                    expect(heading == title, what + ": the title through pandoc -f %s: %r" % (reader, heading), r)
                    expect(code == answer, what + ": the answer through pandoc -f %s: %r" % (reader, code), r)
        if PDFLATEX:
            with ThreadPoolExecutor(max_workers=6) as pool:
                compiled = list(pool.map(lambda case: (case, pdflatex(made[(case[0], "latex")].out)), READ_BACK))
            for (answer, why), (code, log, pdf_text) in compiled:
                what = "%r (%s)" % (answer, why)
                r = made[(answer, "latex")]
                expect(code == 0 and "Overfull" not in log, what + ": pdflatex", r)
                shown = unicodedata.normalize("NFC", "".join(pdf_text.split()))
                expect(("rootmod" + answer).replace(" ", "") in shown and
                       ("Entera=" + answer).replace(" ", "") in shown,
                       what + ": the title and the answer through pdftotext: %r" % shown, r)

    def test_titles_are_the_answers_as_read(self):
        """Valid UTF-8 whatever bytes were typed, the screen's echo (an escape
        sequence is a key), controls and bidi quoted, cut past 64 characters."""
        for typed, shown in ((b"1\x1b[A2", "12 17"), (b"\xff2", "?2"), (b"2\xe2\x80\xae", "2?"),
                             (b"7" * 70, "7" * 64 + "…"), (b"\\" * 20000, "\\" * 64 + "…")):
            args = [os.fsencode(self.programs["rootmod"]), b"--format=markdown", b"--", typed, b"17"]
            done = subprocess.run(args, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
            title = done.stdout.split(b"\n", 1)[0].decode("utf-8")  # fails unless UTF-8
            expect(pandoc_read(done.stdout.decode(), "commonmark_x")[0] == "rootmod " + shown if PANDOC
                   else title.startswith("# rootmod"), "the title of %r: %r" % (typed[:20], title))
        r = run([self.programs["rootmod"], "--format=latex", "--", "\\" * 20000, "17"])
        if PDFLATEX:
            code, log, _ = pdflatex(r.out)
            expect(code == 0 and "Overfull" not in log, "a title of 20000 backslashes compiles", r)
            for answer in ("1234567890" * 6 + "1234", "-" * 64, "W" * 64):
                answer_run = run([self.programs["rootmod"], "--format=latex", "--", answer, "17"])
                code, log, _ = pdflatex(answer_run.out)
                expect(code == 0 and "Overfull" not in log, "the title of a 64-character answer fits", answer_run)
        expect(max(len(line) for line in r.out.split("\n")) < 10000, "no line pdflatex cannot read", r)

    def test_markdown_sections_part_at_a_rule_every_reader_reads(self):
        if not PANDOC:
            self.skipTest("no pandoc (configure with -DREQUIRE_DOCUMENT_TOOLS=ON to require it)")
        r = self.runs[("mulwalk", ("2", "1234", "-5678", "997"), "markdown")]
        for reader in ("commonmark_x", "gfm", "markdown"):
            blocks = pandoc_json(r.out, reader)["blocks"]
            expect([b["t"] for b in blocks].count("HorizontalRule") == 1, "one rule under -f %s" % reader, r)

    def test_the_longest_table_of_passes_breaks_across_pages(self):
        if not PDFLATEX:
            self.skipTest("no pdflatex (configure with -DREQUIRE_DOCUMENT_TOOLS=ON to require it)")
        r = run([self.programs["rootmod"], "--format=latex", "100120036", "180143985094819841"])
        expect(r.code == 0 and r.out.count(" \\\\\n") >= 55, "55 rows of passes", r)
        code, log, _ = pdflatex(r.out)
        pages = re.search(r"Output written on example.pdf \((\d+) pages?", log)
        expect(code == 0 and "Overfull" not in log and pages and int(pages.group(1)) >= 2,
               "the table runs on to the next page, within the margins", r)

    def test_an_unknown_format_is_a_usage_error(self):
        for name in ("rootmod", "mulwalk"):
            for args in (["--format=pdf", "2", "17"], ["--format", "Text"], ["--format="], ["--format"]):
                r = run([self.programs[name]] + args)
                expect(r.code == 2 and r.out == "", "%s %s: status 2" % (name, args), r)
                expect(all(f in r.err for f in ALL_FORMATS) and "usage: " in r.err,
                       "the formats and the usage on stderr", r)
            r = run([self.programs[name], "--format=html"])
            expect(r.code == 2 and "usage: " in r.err, "a format with no answers is a usage error", r)

    def test_pandoc_reads_the_markdown(self):
        if not PANDOC:
            self.skipTest("no pandoc (configure with -DREQUIRE_DOCUMENT_TOOLS=ON to require it)")

        def one(case):
            name, answers, text = case
            r = self.runs[(name, answers, "markdown")]
            return case, r, pandoc_html(r.out) if text.out else None

        with ThreadPoolExecutor(max_workers=6) as pool:
            for (name, answers, text), r, read in pool.map(one, list(self.cases())):
                if read is None:
                    continue
                code, out, err = read
                what = "pandoc on %s --format=markdown %s" % (name, list(answers))
                expect(code == 0 and "[WARNING]" not in err, what + ": " + err, r)
                parsed = html_text("<main>" + out.split("</h1>", 1)[-1] + "</main>")
                expect_holds(text.out.replace("\f", ""), parsed.pieces, what, r, (name, answers) not in OVERWRITTEN)
                expect(parsed.tags["math"] > 0, what + ": mathematics read as mathematics", r)
                if "       n   k   k'" in text.out:
                    expect(parsed.tags["table"] == 1, what + ": the passes read as a table", r)

    def test_pdflatex_compiles_the_latex_with_no_overfull_line(self):
        if not PDFLATEX:
            self.skipTest("no pdflatex (configure with -DREQUIRE_DOCUMENT_TOOLS=ON to require it)")

        def one(case):
            name, answers, text = case
            r = self.runs[(name, answers, "latex")]
            return case, r, pdflatex(r.out) if text.out else None

        with ThreadPoolExecutor(max_workers=6) as pool:
            for (name, answers, text), r, done in pool.map(one, list(self.cases())):
                if done is None:
                    continue
                code, log, pdf_text = done
                what = "pdflatex on %s --format=latex %s" % (name, list(answers))
                errors = [line for line in log.split("\n") if line.startswith("!")]
                expect(code == 0 and not errors, what + ": %s" % errors, r)
                expect("Overfull \\hbox" not in log, what + ": a line past the margin\n" +
                       "\n".join(l for l in log.split("\n") if "Overfull" in l), r)
                # A font the base packages lack is made as a bitmap (mktexpk), once.
                expect("mktexpk" not in log and not re.search(r"\btc[a-z]+[0-9]+\b", log),
                       what + ": a font the base packages lack", r)
                # What the reader of the PDF sees: the words (superscripts run
                # into their bases in pdftotext's text, so not the values).
                lost = missing(counts(text.out.split("\n"), r"[A-Za-z]+"),
                               words_with_parts(counts([pdf_text], r"[A-Za-z]+")))
                expect(not lost, what + ": words of the screen missing from the PDF: %s" % lost, r)
