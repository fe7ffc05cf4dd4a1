#include "common/program/command_line.hpp"
#include "common/program/sheet.hpp"
#include "mulwalk/exercises.hpp"
#include "mulwalk/walkthrough.hpp"

namespace {

// Kept in step with man/mulwalk.1 (tests/cli/test_manual.py holds them together).
// The parts of --help that are this program's own; the shared sections of
// common/program/command_line.hpp go between and after them.
constexpr std::string_view about = R"(mulwalk - reduce a product a*b modulo m, as a machine of 2d digits does

USAGE
  mulwalk
  mulwalk D A B M
  mulwalk --sheet=N [--digits=D] [--seed=S] [--format=NAME]
  mulwalk --format=NAME D A B M
  mulwalk --help | --version

DESCRIPTION
  mulwalk walks through the reduction of a product a*b modulo m on a machine
  whose integer arithmetic reaches only numbers of 2d digits. You choose d
  (1 to 9), then a and b (each at most 10^(2d) in magnitude) and the modulus m
  (1 to 10^(2d)/3, the digit 3 written 2d times). The program reduces a and b
  to their least residues. When m*m stays below 10^(2d) it multiplies them and
  reduces the product; otherwise it takes g = 10^(2d)/m rounded down, splits
  a = a'*g + r and reduces g*b and r*b + s in turn, pausing after each stage,
  until a' is 0. It ends with the congruence of a*b and the result s modulo m.

  Without arguments the program holds a dialogue in the terminal: it asks for
  d, then for a, b and m, each with its bounds shown on the row below, and
  waits for a key at every pause. An answer out of bounds or not whole is
  erased and asked for again.

PRINT MODE
  With the four arguments D A B M, each argument is typed as the answer to one
  question, in order, exactly as if it had been typed at the keyboard and
  ended with Enter, and every pause is answered at once. No terminal is
  needed: standard output receives the screens of the dialogue as text, every
  row from the first one written, and each clear of the screen starts a new
  page, marked by a line holding only a form feed. An answer that the dialogue
  would ask for again ends the program with one line on standard error naming
  the question and its bounds, nothing on standard output, and exit status 2.
  Put -- before answers that start with - and a letter.

  --format=NAME (or --format NAME) chooses what print mode writes: text (the
  default, as above), markdown (GitHub Flavored Markdown with $...$
  mathematics, as pandoc and GitHub read it), html (one standalone HTML5
  file, its mathematics in MathML, no script) or latex (a standalone document
  for pdflatex, of the base packages only). A document shows the same run,
  the problem in words first: each question with its answer, every value as
  the screen writes it, an exponent as a superscript, the lined-up steps as
  aligned columns, each clear of the screen as a new section, and the stop,
  the result or the run-time error as its conclusion; the pauses are left
  out. The exit status is that of the text. A LaTeX handout in two commands:
  mulwalk --format=latex 2 1234 -5678 997 > ex.tex && pdflatex ex.tex

SHEETS
  --sheet=N writes N exercises (1 to 100) for a class, then their worked
  solutions in the same order, each what print mode writes for its answers.
  Each exercise asks to reduce a*b modulo m with arithmetic up to 2d digits,
  d set by --digits (1 to 9, 2 by default), a, b and m within the bounds the
  dialogue asks for, and names its command line and its page link
  (?program=mulwalk&answers=D,A,B,M). A sheet of two or more takes both paths:
  m below 10^d (direct) and m from 10^d on (the loop). The same seed (--seed,
  a whole number from 0 to 18446744073709551615) makes the same sheet
  anywhere; without one a seed is drawn and shown on the sheet. --format=NAME
  writes the sheet in any of the four formats of print mode, each solution
  the document print mode writes for its answers; each option also takes its
  value as the next argument (--sheet 8). A LaTeX sheet and its PDF in two
  commands: mulwalk --sheet=8 --format=latex > sheet.tex && pdflatex sheet.tex

)";

// Its own sentence in the KEYS section, beside the line editor's keys.
constexpr std::string_view own_keys = "Any key ends a pause.";

constexpr std::string_view exit_status = R"(EXIT STATUS
  0    the walkthrough ended, or stopped after one of its own messages
  1    no terminal to hold the dialogue in, one that cannot place the cursor,
       one under 80x24, or it hung up while hang-ups are ignored (nohup)
  2    wrong arguments, or an answer that print mode cannot ask for again
  74   a write was lost (standard output or standard error full, or closed):
       one line on standard error says so, whatever the status would have been
  106  run-time error: the text typed is not a number
  141  ended quietly by SIGPIPE, as the shell's own tools end, when the reader
       of standard output stopped reading (| head -1); the dialogue, whose
       standard output carries only the report, keeps its own status then
  200  run-time error: a division by zero
  205  run-time error: an overflow of the range of working values
  207  run-time error: an invalid operation, such as a number too large for
       a whole number (beyond 9223372036854775807 in magnitude) or 0/0
  255  ended by Ctrl-C
)";

constexpr SheetMaker sheet = {
    "Products modulo m",
    "Reduce each product a*b modulo m as mulwalk does, with arithmetic that reaches\n"
    "only numbers of 2d digits: a and b first, then their product directly when\n"
    "m² < 10^(2d), else by splitting a = a'*g + r with g = 10^(2d)/m rounded down.\n"
    "Each exercise names its command line and its page link, to step through its\n"
    "worked example.",
    "d",
    "d = %d",
    mulwalk::min_digits,
    mulwalk::max_digits,
    mulwalk::default_digits,
    mulwalk::choose_exercises,
};

}  // namespace

// The command line. The page's build runs it too, under a main of its own
// (web/mulwalk_main.cpp), for print mode and the sheets.
int mulwalk_command_line(int argc, char** argv) {
    return program_main({"mulwalk", "D A B M", 4, about, own_keys, exit_status, mulwalk::run}, argc, argv,
                        &sheet);
}

#ifndef PAGE_MAIN
int main(int argc, char** argv) { return mulwalk_command_line(argc, argv); }
#endif
