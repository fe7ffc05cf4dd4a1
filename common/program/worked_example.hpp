// A run of a program on answers given in advance, as print mode runs it, in
// one of the formats of common/document/formats.hpp: text (the screens, as
// print mode has always written them), or the run's document. A sheet of
// several worked examples takes each one's body and wraps them in one
// opening and closing of its format.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/document/formats.hpp"
#include "common/ends/outcome.hpp"
#include "common/program/program_info.hpp"

struct WorkedExample {
    std::string text;     // the document (or its body); empty when `error` is not
    int status = 0;       // the exit status print mode gives
    std::string error;    // one line for standard error (an answer refused or missing), or empty
    Outcome outcome;      // how the run ended
    std::string screens;  // with `screens_too`, the text of the same run's screens
    std::string note;     // a line for standard error beside the text, or empty
};

// Runs `program` on `answers`, each typed as at the keyboard and ended with
// Enter, every pause answered at once. `part`: the whole document with its
// title (the program's name and the answers it read), or its body alone, to
// go between sheet_opening and sheet_closing, its headings from `level` on
// (2: below a title of level 1). For text the two are the same.
// `screens_too`: the run's screens as text beside its document (a sheet's
// chooser reads its path off them).
WorkedExample run_worked_example(const ProgramInfo& program, const std::vector<std::string_view>& answers,
                                 const document::Format& format, document::Part part = document::Part::whole,
                                 int level = 2, bool screens_too = false);

// The same run with the student's `values` judged in turn, one for each
// value the run derives, as a tutor asks for them (common/tutor/): the
// document with its verdicts and the count, or for text the screens and
// then the verdicts. A value not given counts as not found; `note` says so
// of values given past the last one asked.
WorkedExample run_judged_example(const ProgramInfo& program, const std::vector<std::string_view>& answers,
                                 const std::vector<std::string_view>& values, const document::Format& format);

// A run as a sheet takes it: its document (the problem in words, the
// worked example, how it ended) and, with `screens`, the text of its
// screens, print mode's text, for the text format. `error` as above.
struct RecordedRun {
    document::Document document;
    std::string screens;
    std::string error;
};
RecordedRun run_recorded(const ProgramInfo& program, const std::vector<std::string_view>& answers,
                         bool screens);

// What opens and closes a standalone document of the format around bodies
// (empty for text).
std::string sheet_opening(const document::Format& format, std::string_view title);
std::string sheet_closing(const document::Format& format);
