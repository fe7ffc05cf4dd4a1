// What the programs say they write, beside the text itself: the worked
// example as data, for whatever builds it into a document (Markdown, HTML,
// LaTeX: common/document/). The marks go to a sink of their own, given to
// the console beside its display (console::open); no display sees them.
//
// The console marks what it writes outside line input (whose echo is the
// user's, told once as the line read), the line ends, the clears and each
// line read. The programs' writing helpers mark the rest: write_prose its
// formulas (each $ of its text), write_whole its values, a tutor its
// questions and verdicts, and the programs
// the structure (questions, steps, the table of passes, the conclusion,
// pauses) and what only the document says (the problem, the roots).
// Pairs (..._begin, ..._end) enclose the text they mark.
#pragma once

#include <string_view>

#include "common/ends/program_end.hpp"

struct Mark {
    enum class Kind {
        text,         // text written at the cursor (UTF-8, no $)
        line_end,     // the line ends; it closes a formula left open
        cleared,      // the screen was cleared
        line_read,    // a line was read; text: its characters (UTF-8), without the line end
        formula,      // a $ of write_prose: opens a formula, or closes the one open
        value_begin,  // a number written by write_whole (its text maybe padded with blanks)
        value_end,
        exponent_begin,  // an exponent raised one row above its base, just written
        exponent_end,
        // Text for the document alone, the screen shows none of it; text: prose
        // with $ around its formulas, as write_prose takes it.
        document_text,   // a piece of the line being written
        problem,         // the problem the run solves, in words
        question_begin,  // text: the prompt (with $); the prompt's own text and the hint follow
        hint,            // text: the bounds shown with the question (with $)
        question_end,    // the answer (the last line read) was taken
        table_begin,     // text: the columns' labels, separated by tabs; rows of values follow
        table_end,
        steps_begin,  // lines whose columns are lined up (by blanks and step_align)
        step_align,   // a column starts here: the remembered column
        steps_end,
        conclusion_begin,  // a stop and its reason, or the result: the end of the run follows
        pause_begin,       // a pause: its line is no part of the worked example
        pause_end,
        // A tutor's (common/tutor/): a value of the run asked for before it is
        // written, what is said of the answers, how it fared, and the count
        // at the end. What the tutor writes on the screen meanwhile is aside
        // (console::begin_aside), unmarked: these say it all.
        step_begin,     // text: the question (with $), "$k =$ "; answers are read, not marked
        step_feedback,  // text: what the tutor says of an answer while it asks on ("Not quite: ...")
        // text: the value judged, four fields apart by tabs: how it fared
        // (right, second, wrong, missing, not-a-number), the question (with
        // $), the answers as typed, and what is said of them (prose with $),
        // the items of the last two apart by line feeds. The question is over.
        verdict,
        tally,  // text: "You found N of M values at the first try."
    };
    Kind kind;
    std::string_view text = {};
};

// Takes the marks of one run. Like a display it never calls back.
class MarkSink {
public:
    virtual ~MarkSink() = default;
    virtual void mark(const Mark& mark) = 0;
    // The run is over: how it ended (its report, if a run-time error ended
    // it, already written). No mark follows.
    virtual void ended(const ProgramEnd& end) = 0;
};
