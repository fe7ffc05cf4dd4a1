"""The command line of both programs: --help and --version answer at once
without a terminal, every other misuse gives the usage on stderr and exit
status 2, and no arguments at all means the dialogue, which needs a terminal."""

import os
import re

from cli import SOURCE, VERSION, ProgramTest, expect, run

ANSWERS = {"mulwalk": 4, "rootmod": 2}
SYNOPSIS = {"mulwalk": "mulwalk D A B M", "rootmod": "rootmod A P"}
SECTIONS = ["USAGE", "DESCRIPTION", "OPTIONS", "PRINT MODE", "NUMBERS", "KEYS", "TERMINAL", "EXIT STATUS"]

# What --version writes: the name, its package and the version, as GNU
# programs open theirs, then the copyright and the licence.
NOTICE = ("Copyright (c) 2026 The mulwalk and rootmod authors\n"
          "MIT License: free to use, copy, change and share; there is NO WARRANTY.\n")


def version_text(name):
    return "%s (numtheory-console) %s\n%s" % (name, VERSION, NOTICE)


def expect_usage(r, name):
    expect(r.code == 2, "exit status 2", r)
    expect(r.out == "", "nothing on stdout", r)
    expect(re.search(r"^usage: %s \[" % name, r.err, re.M), "the usage line on stderr", r)


class Options(ProgramTest):
    """--help, --version, misuse and no arguments."""

    def test_help_says_everything_a_user_needs(self):
        for name, path in self.programs.items():
            for option in ("--help", "-h"):
                r = run([path, option])
                expect(r.code == 0 and r.err == "", "%s %s must succeed quietly" % (name, option), r)
                expect(r.out.startswith(name + " - "), "the help opens with the name and what it does", r)
                for section in SECTIONS:
                    expect(re.search(r"^%s$" % section, r.out, re.M), "help lacks %s" % section, r)
                # The number formats, the exit codes and the run-time errors.
                for needle in ("$ and hexadecimal", "64 characters", "Ctrl-C", "80 columns", "UTF-8",
                               "Runtime error NNN at", "\n  %s\n" % name, "\n  %s\n" % SYNOPSIS[name]):
                    expect(needle in r.out, "help lacks %r" % needle, r)
                for code in ("0", "1", "2", "106", "200", "205", "207", "255"):
                    expect(re.search(r"^  %s  " % code, r.out, re.M), "help lacks exit status %s" % code, r)
                expect(all(ord(c) < 128 for c in r.out), "help is plain ASCII, readable in any locale", r)
                expect(max(len(line) for line in r.out.split("\n")) <= 80, "help fits 80 columns", r)
                # Every option, the short ones too, has its entry.
                for entry in ("-h, --help", "-V, --version", "--format=NAME", "--sheet=N", "--digits=D",
                              "--seed=S", "--"):
                    expect(re.search(r"^  %s  " % re.escape(entry), r.out, re.M), "help lacks %s" % entry, r)
            # --help wins wherever it stands, even after answers.
            r = run([path] + ["1"] * ANSWERS[name] + ["--help"])
            expect(r.code == 0 and r.out.startswith(name + " - "), "--help after answers", r)

    def test_version(self):
        expect(VERSION != "", "ctest passes PROJECT_VERSION")
        for name, path in self.programs.items():
            for option in ("--version", "-V"):
                r = run([path, option])
                expect((r.code, r.out, r.err) == (0, version_text(name), ""), "%s %s" % (name, option), r)

    def test_version_names_the_licence_of_the_file_license(self):
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
            licence = f.read().splitlines()
        expect(licence[0] == "MIT License", "LICENSE is the MIT licence: %r" % licence[0])
        holder = next(line for line in licence if line.startswith("Copyright"))
        for name, path in self.programs.items():
            lines = run([path, "--version"]).out.splitlines()
            expect(lines[1] == holder and lines[2].startswith("MIT License"),
                   "%s --version names LICENSE's holder and licence: %r" % (name, lines))

    def test_misuse_gives_usage_and_status_2(self):
        for name, path in self.programs.items():
            n = ANSWERS[name]
            cases = [["--bogus"], ["-x"], ["--helpme"], ["-help"], ["1"] * (n - 1), ["1"] * (n + 1),
                     ["--", "1"]]
            for args in cases:
                r = run([path] + args)
                expect_usage(r, name)
                if args[0].startswith("-") and args[0] != "--":
                    expect(args[0] in r.err, "the unknown option is named", r)

    def test_an_unknown_option_is_named_with_its_controls_quoted(self):
        # As the shell's tools quote them: no byte of it acts on the terminal.
        utf8, plain = {"LC_ALL": "C.UTF-8"}, {"LC_ALL": "C"}
        cases = [
            (b"--x\x1b]2;TITLE\x07\x1b[8m", utf8, "--x\\033]2;TITLE\\a\\033[8m"),
            (b"-a\x9b2J", utf8, "-a\\2332J"),                      # a raw 8-bit CSI
            (b"-a\x9b2J", plain, "-a\\2332J"),
            (b"--\xc2\x9b2J", utf8, "--\\302\\2332J"),             # U+009B, CSI in UTF-8
            (b"--\xc2\x9d0;x\xc2\x9c", utf8, "--\\302\\2350;x\\302\\234"),  # OSC ... ST
            (b"--t\tb\bn\n\x7f\\", utf8, "--t\\tb\\bn\\n\\177\\\\"),
            ("--caf\u00e9".encode(), utf8, "--caf\u00e9"),             # a character is itself
            ("--caf\u00e9".encode(), plain, "--caf\\303\\251"),
            (b"--\xff\xc3(", utf8, "--\\377\\303("),               # no UTF-8
        ]
        for name, path in self.programs.items():
            for arg, env, shown in cases:
                r = run([path, arg], env=env)
                expect_usage(r, name)
                expect(r.err.split("\n")[0] == "%s: unknown option %s" % (name, shown),
                       "the option shown as %r" % shown, r)
                expect(all(c == "\n" or " " <= c < "\x7f" or c > "\x9f" for c in r.err),
                       "no control character in the message", r)

    def test_every_value_given_is_named_with_its_controls_quoted(self):
        # The values of --format, --sheet, --digits and --seed and a sheet's
        # stray argument, as the unknown option above: hostile bytes escaped,
        # an empty or blank value between quotes, in both kinds of locale.
        utf8, plain = {"LC_ALL": "C.UTF-8"}, {"LC_ALL": "C"}
        formats = "unknown format %s (the formats: text, markdown, html, latex)"
        forms = [  # (program, arguments around the value, the message with %s for it)
            ("rootmod", lambda v: [b"--format=" + v, b"2", b"17"], formats),
            ("mulwalk", lambda v: [b"--format", v, b"1", b"2", b"3", b"5"], formats),
            ("mulwalk", lambda v: [b"--sheet=" + v], "--sheet takes the number of exercises, 1 to 100, not %s"),
            ("rootmod", lambda v: [b"--sheet", v], "--sheet takes the number of exercises, 1 to 100, not %s"),
            ("rootmod", lambda v: [b"--sheet=3", b"--digits=" + v], "--digits takes the digits of p, 1 to 18, not %s"),
            ("mulwalk", lambda v: [b"--sheet=3", b"--seed", v],
             "--seed takes a whole number, 0 to 18446744073709551615, not %s"),
            ("rootmod", lambda v: [b"--sheet=3", b"--format=" + v], formats),
            ("mulwalk", lambda v: [b"--sheet=3", v], "a sheet takes no other arguments: %s"),
        ]
        values = [  # (the value, as shown under UTF-8, as shown under C)
            (b"\x1b]2;PWNED\x07\x1b[2J", "\\033]2;PWNED\\a\\033[2J", None),
            (b"\x9b2J", "\\2332J", None),  # a raw 8-bit CSI, no UTF-8
            (b"\xc2\x9d0;x\xc2\x9c", "\\302\\2350;x\\302\\234", None),  # OSC ... ST in UTF-8
            (b"\xff\xc3(", "\\377\\303(", None),  # no UTF-8
            (b"1\r\n2\t\x7f", "1\\r\\n2\\t\\177", None),
            (b"", "''", None),
            (b"   ", "'   '", None),
            (b"it's 5", "'it\\'s 5'", None),
            ("caf\u00e9".encode(), "caf\u00e9", "caf\\303\\251"),
        ]
        for name, args, says in forms:
            for value, in_utf8, in_c in values:
                for env, shown in ((utf8, in_utf8), (plain, in_c or in_utf8)):
                    r = run([self.programs[name].encode()] + args(value), env=env)
                    expect_usage(r, name)
                    expect(r.err.split("\n")[0] == "%s: %s" % (name, says % shown),
                           "%r shown as %r under %s" % (value, shown, env), r)
                    expect("\ufffd" not in r.err and (env is utf8 or r.err.isascii()),
                           "the locale's own characters only", r)
                    expect(all(c == "\n" or " " <= c < "\x7f" or c > "\x9f" for c in r.err),
                           "no control character in the message", r)

    def test_no_arguments_is_the_dialogue_which_needs_a_terminal(self):
        for name, path in self.programs.items():
            for args in ([], ["--"]):
                r = run([path] + args)
                expect(r.code == 1, "%s without a terminal: exit status 1" % name, r)
                expect(r.out == "" and r.err.count("\n") == 1, "one line on stderr says why", r)

