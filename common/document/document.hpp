// A run as a document: the tree the marks of the programs build once
// (common/document/builder.hpp) and every format renders
// (common/document/formats.hpp). Plain data, for the renderers, the page and
// whatever reads a run later (sheets, answer keys, a tutor).
//
//   Document   title, problem, sections, outcome
//   Section    blocks, one screen of the run each (a clear starts the next)
//   Block      Question | Paragraph | Steps | Passes | Conclusion | Verdicts
//   Line       pieces: Prose | Formula
//   Formula    atoms: identifiers, numbers, operations, relations, brackets,
//              punctuation, text, (mod p), superscripts
//
// A new kind of block is one more alternative of Block; every renderer then
// fails to compile until it renders it (common/document/render.hpp).
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/ends/outcome.hpp"

namespace document {

// One unit of a formula. Its text is as the screen writes it ("*", "≡",
// "a'", "-5678"); the renderers choose the glyphs.
struct Atom {
    enum class Kind {
        identifier,   // a letter with its primes: "a", "a'"
        number,       // digits with their sign: "17", "-5678"
        operation,    // * ∙ + - / ± ...
        relation,     // = ≡ < > ≤ ≥
        open,         // ( [ or the bar that opens an absolute value
        close,        // ) ] or the bar that closes one
        punctuation,  // , . : ; within a formula
        text,         // words within a formula: "is not"
        ellipsis,     // "...": an expression left out
        modulus,      // "(mod p)": `inner` holds p
        superscript,  // raised over the atom before it: `inner`
    };
    Kind kind = Kind::text;
    std::string text;
    // An operation with no operand before it (-1, ±1): a sign, not a binary operation.
    bool prefix = false;
    std::vector<Atom> inner = {};  // of a modulus or a superscript
};

struct Formula {
    std::vector<Atom> atoms;
};

struct Prose {
    std::string text;
};

using Piece = std::variant<Prose, Formula>;
using Line = std::vector<Piece>;

// A question with the answer the program read (as it echoed it), and the
// bounds it showed beside it (empty when none).
struct Question {
    Line prompt;
    std::string answer;
    Line hint;
};

// Lines of prose and formulas, each line as the screen broke it.
struct Paragraph {
    std::vector<Line> lines;
};

// Lines whose columns the screen lined up: each cell a formula (an empty one
// keeps its column).
struct Steps {
    std::vector<std::vector<Formula>> rows;
};

// The table of the passes: the columns' labels and the rows of numbers.
struct Passes {
    std::vector<Formula> labels;
    std::vector<std::vector<std::string>> rows;
};

// The end of the run: a stop and its reason, or the result, and the
// run-time error report that ended it, if one did.
struct Conclusion {
    std::vector<Line> lines;
    std::string report;
};

// A value of the run the student was asked for (common/tutor/), judged:
// its question, the answers taken, and what the tutor said of them.
struct Verdict {
    enum class Kind { right, second, wrong, missing, not_a_number };
    Kind kind = Kind::wrong;
    Line prompt;                     // "k =", "10001^((p-1)/2) ≡"
    std::vector<std::string> given;  // as typed; none when none was given
    std::vector<Line> says;          // "Not quite: ...", "It is 4."
};

// The values judged in the block before, in order.
struct Verdicts {
    std::vector<Verdict> verdicts;
};

using Block = std::variant<Question, Paragraph, Steps, Passes, Conclusion, Verdicts>;

struct Section {
    std::vector<Block> blocks;
};

struct Document {
    std::string title;  // the program's name and the answers it read
    Paragraph problem;  // the problem in words, once the program knows it
    std::vector<Section> sections;
    Outcome outcome;
};

// A formula's text, as write_prose writes it between two $ signs, as atoms:
// a letter with the primes after it is an identifier, a run of two or more
// letters a word of text ("is not"), "mod" inside brackets a modulus,
// digits a number, a - or + before digits where no operand precedes it the
// number's sign, "^(...)" and "²" superscripts, "..." an ellipsis; blanks
// only part tokens. Nothing is guessed: the same text always gives the same
// atoms.
void append_atoms(std::string_view text, std::vector<Atom>& atoms);

// Prose with formulas between $ signs, as write_prose and the document's
// own texts give it, as pieces appended to a line.
void append_pieces(std::string_view text, Line& line);

}  // namespace document
