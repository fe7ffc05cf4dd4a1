"""Print mode without a terminal: answers are typed exactly as at the
keyboard, and a run that cannot go on (an answer refused or missing) writes
one line on stderr, nothing on stdout, and exits with status 2. (The pages
themselves are held against a real terminal in tests/tty/test_print_mode.py.)"""

import os
import shutil
import subprocess
import sys
import tempfile

from cli import EMULATOR, ProgramTest, expect, run


def lines(r):
    return r.out.split("\n")[:-1] if r.out.endswith("\n") else None


class PrintMode(ProgramTest):
    """Answers as typed, refused and missing answers, glyphs by locale."""

    def test_answers_are_typed_as_at_the_keyboard(self):
        rootmod = self.programs["rootmod"]
        base = run([rootmod, "13", "17"])
        expect(base.code == 0 and base.err == "", "rootmod 13 17", base)
        # The echo shows what was typed; everything after is that of a = 13.
        for typed in ("12.7", "13.0", "1.3e1", "  13  ", "13 and the rest", "+13", "1.3E$1"):
            r = run([rootmod, typed, "17"])
            expect(r.code == 0 and r.err == "", "rootmod %r 17" % typed, r)
            expect(lines(r)[0] == ("Enter a = " + typed).rstrip(), "the echo of %r" % typed, r)
            expect(lines(r)[1:] == lines(base)[1:], "a = %r reads as 13" % typed, r)
        # A negative number is an answer, not an option; "--" lets any text through.
        r = run([rootmod, "-3", "13"])
        expect((r.code, lines(r)[-1]) == (0, "6\u00b2 \u2261 -3 (mod 13)"), "rootmod -3 13", r)
        r = run([rootmod, "--", "-e5", "13"])
        expect(r.code == 106 and lines(r)[0] == "Enter a = -e5", "-e5 after --: not a number", r)
        expect(lines(r)[-1].startswith("Runtime error 106 at "), "the report is the last line", r)
        # Keys inside an answer are keys: Backspace edits, Ctrl-C breaks.
        r = run([rootmod, "23\b", "13"])
        expect((r.code, lines(r)[0], lines(r)[-1]) == (0, "Enter a = 2", "(assuming that 13 really is prime)."),
               "a Backspace typed in an answer: a = 2, which has no root modulo 13", r)
        r = run([rootmod, "2\x03", "13"])
        expect((r.code, lines(r)) == (255, ["Enter a = 2^C"]), "a Ctrl-C typed in an answer", r)

    def test_refused_answers_end_with_status_2(self):
        mulwalk = self.programs["mulwalk"]
        # (answers, the question and the bounds the message must name)
        cases = [
            (["10", "1", "1", "1"], "where d =", "1 \u2264 d \u2264 9"),
            (["0", "1", "1", "1"], "where d =", "1 \u2264 d \u2264 9"),
            (["2.5", "1", "1", "1"], "where d =", "1 \u2264 d \u2264 9"),
            (["1", "101", "1", "1"], "a =", "\u2502a\u2502 \u2264 100"),
            (["1", "1", "-101", "1"], "b =", "\u2502b\u2502 \u2264 100"),
            (["1", "1", "1.5", "1"], "b =", "\u2502b\u2502 \u2264 100"),
            (["1", "1", "1", "34"], "m =", "1 \u2264 m \u2264 33"),
            (["1", "1", "1", "0"], "m =", "1 \u2264 m \u2264 33"),
            (["9", "1", "1", "1e30"], "m =", "1 \u2264 m \u2264 333333333333333333"),
        ]
        for answers, question, bounds in cases:
            r = run([mulwalk] + answers)
            expect(r.code == 2 and r.out == "", "mulwalk %s: status 2, nothing on stdout" % answers, r)
            expect(r.err.count("\n") == 1 and r.err.startswith("mulwalk: "), "one line on stderr", r)
            expect('"%s"' % question in r.err and bounds in r.err,
                   "the message names %r and %r" % (question, bounds), r)
        # The bounds themselves are accepted.
        for answers in (["1", "-100", "100", "33"], ["9", "-1e18", "1e18", "333333333333333333"]):
            r = run([mulwalk] + answers)
            expect(r.code == 0 and r.err == "", "mulwalk %s is accepted" % answers, r)

    def test_a_missing_answer_ends_with_status_2(self):
        # An empty answer is no answer: the next one is read in its place, and
        # the last question finds none.
        for args in ([self.programs["rootmod"], "", "17"], [self.programs["rootmod"], "2", "   "],
                     [self.programs["mulwalk"], "2", "", "3", "5"]):
            r = run(args)
            expect(r.code == 2 and r.out == "" and r.err.count("\n") == 1, "%r" % args[1:], r)

    def test_glyphs_follow_the_locale(self):
        for name, args in (("rootmod", ["2", "17"]), ("mulwalk", ["2", "1234", "-5678", "97"])):
            utf8 = run([self.programs[name]] + args, env={"LC_ALL": "C.UTF-8"})
            plain = run([self.programs[name]] + args, env={"LC_ALL": "C"})
            expect(utf8.code == plain.code == 0, "%s in both locales" % name, plain)
            expect(any(ord(c) > 127 for c in utf8.out), "UTF-8 glyphs under C.UTF-8", utf8)
            expect(all(ord(c) < 128 for c in plain.out), "one-byte stand-ins under C", plain)
            # Each glyph by its stand-in, nothing else changed (tests/cli/test_stand_ins.py).
            stand_ins = {"\u2264": "<=", "\u2261": "=", "\u00b2": "^2", "\u2219": "*"}
            expect(plain.out == "".join(stand_ins.get(c, c) for c in utf8.out), "the stand-ins", plain)
            # A locale named but not installed is judged by its name.
            for locale, like in (("xx_YY.UTF-8", utf8), ("xx_YY.utf8", utf8), ("xx_YY.ISO-8859-1", plain)):
                r = run([self.programs[name]] + args, env={"LC_ALL": locale})
                expect(r.out == like.out, "%s under LC_ALL=%s" % (name, locale), r)


    def test_the_locale_is_taken_as_setlocale_takes_it(self):
        """The first of LC_ALL, LC_CTYPE and LANG that is set and not empty
        names the locale, and for every name that says UTF-8, C or POSIX the
        glyphs follow the character set that setlocale and nl_langinfo give
        for it, which the programs read off the name without asking them:
        no locale file is opened (where strace can tell)."""
        rootmod = self.programs["rootmod"]
        unset = {"LC_ALL": "", "LC_CTYPE": "", "LANG": ""}
        environments = [
            {}, {"LANG": "C.UTF-8"}, {"LANG": "C.utf8"}, {"LC_ALL": "C"}, {"LC_ALL": "POSIX"}, {"LANG": "POSIX"},
            {"LC_CTYPE": "C", "LANG": "C.UTF-8"}, {"LC_CTYPE": "C.UTF-8", "LANG": "C"},
            {"LC_ALL": "C", "LC_CTYPE": "C.UTF-8", "LANG": "C.UTF-8"},
            {"LC_ALL": "C.UTF-8", "LC_CTYPE": "C", "LANG": "POSIX"},
        ]
        codeset_of = "import locale; locale.setlocale(locale.LC_CTYPE, ''); print(locale.nl_langinfo(locale.CODESET))"
        trace = shutil.which("strace") if not EMULATOR else None
        for names in environments:
            env = dict(unset, **names)
            # Python's own coercion of the C locale would change the answer.
            python_env = dict(os.environ, PYTHONCOERCECLOCALE="0", PYTHONUTF8="0", **env)
            codeset = subprocess.run([sys.executable, "-c", codeset_of], env=python_env, capture_output=True,
                                     text=True, check=True).stdout.strip()
            r = run([rootmod, "2", "17"], env=env)
            expect(r.code == 0 and ("\u2261" in r.out) == (codeset == "UTF-8"),
                   "under %r setlocale gives %s" % (names, codeset), r)
            if trace:
                # LeakSanitizer, in the sanitizers' build, cannot run under a tracer.
                leaks = (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
                with tempfile.NamedTemporaryFile(mode="r", suffix=".trace") as log:
                    r = run([trace, "-f", "-e", "trace=open,openat", "-o", log.name, rootmod, "2", "17"],
                            env=dict(env, ASAN_OPTIONS=leaks))
                    opened = log.read()
                expect(r.code == 0, "rootmod 2 17 under strace", r)
                expect("locale" not in opened and "gconv" not in opened,
                       "no locale file opened under %r:\n%s" % (names, opened), r)
