#include "common/program/command_line.hpp"
#include "common/program/sheet.hpp"
#include "rootmod/exercises.hpp"
#include "rootmod/rootmod.hpp"

namespace {

// Kept in step with man/rootmod.1 (tests/cli/test_manual.py holds them together).
// The parts of --help that are this program's own; the shared sections of
// common/program/command_line.hpp go between and after them.
constexpr std::string_view about = R"(rootmod - a square root modulo a prime, step by step

USAGE
  rootmod
  rootmod A P
  rootmod --sheet=N [--digits=D] [--seed=S] [--format=NAME]
  rootmod --format=NAME A P
  rootmod --help | --version

DESCRIPTION
  rootmod finds x with x*x = a modulo p, where p should be an odd prime of at
  most 10^18, by the Tonelli-Shanks method, and shows every stage: the split
  of p - 1 into 2^k*m with m odd, the first approximation, the quadratic
  non-residue it finds (searching upward from 10001) and a table of the
  passes. It ends with the congruence x^2 = a (mod p), x being the smaller of
  the two roots. On the way it checks Euler's criterion, Fermat's little
  theorem and the square roots of 1; when one fails it states that p is
  composite and why. It also stops on an even p, on an a that has no square
  root modulo p, and on an answer that does not square to a. For p = 2 and
  for a divisible by p it answers at once.

  Without arguments the program holds a dialogue in the terminal: it asks for
  a, then for p, and writes its work below.

PRINT MODE
  With the two arguments A P, each argument is typed as the answer to one
  question, in order, exactly as if it had been typed at the keyboard and
  ended with Enter. No terminal is needed: standard output receives the
  screens of the dialogue as text, every row from the first one written, and
  each clear of the screen starts a new page, marked by a line holding only a
  form feed. Put -- before answers that start with - and a letter.

  --format=NAME (or --format NAME) chooses what print mode writes: text (the
  default, as above), markdown (GitHub Flavored Markdown with $...$
  mathematics, as pandoc and GitHub read it), html (one standalone HTML5
  file, its mathematics in MathML, no script) or latex (a standalone document
  for pdflatex, of the base packages only). A document shows the same run,
  the problem in words first: each question with its answer, every value as
  the screen writes it, an exponent as a superscript, the table of the passes
  as a table, and the stop, the result (both roots) or the run-time error as
  its conclusion; the pauses are left out. The exit status is that of the
  text. A LaTeX handout in two commands:
  rootmod --format=latex 2 17 > ex.tex && pdflatex ex.tex

SHEETS
  --sheet=N writes N exercises (1 to 100) for a class, then their worked
  solutions in the same order, each what print mode writes for its answers.
  Each exercise asks for x with x^2 = a (mod p), with p of D digits (--digits,
  1 to 18, 4 by default), and names its command line and its page link
  (?program=rootmod&answers=A,P). Most p are odd primes where a has a root,
  chosen to show the method's paths: p = 3 (mod 4), p - 1 = 2^k*m with k
  large, an a without a root, and a few composite p (Carmichael numbers among
  them) that Euler's criterion, Fermat's little theorem or the square roots of
  1 give away; the answers say which. The same seed (--seed, a whole number
  from 0 to 18446744073709551615) makes the same sheet anywhere; without one
  a seed is drawn and shown on the sheet. --format=NAME writes the sheet in
  any of the four formats of print mode, each solution the document print
  mode writes for its answers; each option also takes its value as the next
  argument (--sheet 8). A LaTeX sheet and its PDF in two commands:
  rootmod --sheet=10 --digits=6 --format=latex > sheet.tex && pdflatex sheet.tex

)";

constexpr std::string_view exit_status = R"(EXIT STATUS
  0    a root was found, or the program stopped after one of its own messages
       (p composite or even, a without a square root)
  1    no terminal to hold the dialogue in, one that cannot place the cursor,
       one under 80x24, or it hung up while hang-ups are ignored (nohup)
  2    wrong arguments
  74   a write was lost (standard output or standard error full, or closed):
       one line on standard error says so, whatever the status would have been
  106  run-time error: the text typed is not a number
  141  ended quietly by SIGPIPE, as the shell's own tools end, when the reader
       of standard output stopped reading (| head -1); the dialogue, whose
       standard output carries only the report, keeps its own status then
  200  run-time error: a division by zero (p = 0)
  205  run-time error: an overflow of the range of working values
  207  run-time error: an invalid operation, such as a number too large for
       a whole number (beyond 9223372036854775807 in magnitude) or 0/0
       (a = 0 and p = 0)
  255  ended by Ctrl-C
)";

constexpr SheetMaker sheet = {
    "Square roots modulo p",
    "For each exercise find x with x² ≡ a (mod p), working as rootmod does\n"
    "(Tonelli-Shanks). Each p is meant to be an odd prime: where a has no square\n"
    "root modulo p, or p turns out not to be prime, say so and why. Each exercise\n"
    "names its command line and its page link, to step through its worked example.",
    "the digits of p",
    "p of %d digits",
    rootmod::min_digits,
    rootmod::max_digits,
    rootmod::default_digits,
    rootmod::choose_exercises,
};

}  // namespace

// The command line. The page's build runs it too, under a main of its own
// (web/rootmod_main.cpp), for print mode and the sheets.
int rootmod_command_line(int argc, char** argv) {
    return program_main({"rootmod", "A P", 2, about, "", exit_status, rootmod::run}, argc, argv, &sheet);
}

#ifndef PAGE_MAIN
int main(int argc, char** argv) { return rootmod_command_line(argc, argv); }
#endif
