// A run of a program on answers given in advance, as print mode runs it, in
// one of the four formats: text (the screens, as print mode has always
// written them), or a document (common/displays/document/document_display.hpp).
// A sheet of several worked examples takes each one's body and wraps them in
// one opening and closing of its format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/program/program_info.hpp"

enum class PrintFormat { text, markdown, html, latex };

// The names --format takes, in the order the usage lists them.
inline constexpr std::string_view print_format_names = "text, markdown, html, latex";
std::optional<PrintFormat> print_format_named(std::string_view name);

struct WorkedExample {
    std::string text;     // the document (or its body); empty when `error` is not
    int status = 0;       // the exit status print mode gives
    std::string error;    // one line for standard error (an answer refused or missing), or empty
    std::string screens;  // for a document, the text of the same run's screens
};

// Runs `program` on `answers`, each typed as at the keyboard and ended with
// Enter, every pause answered at once. `standalone`: the whole document with
// its title (the command line); otherwise the body alone, to go between
// sheet_opening and sheet_closing. For text the two are the same.
WorkedExample run_worked_example(const ProgramInfo& program, const std::vector<std::string_view>& answers,
                                 PrintFormat format, bool standalone = true);

// The title of a worked example: the command line that gives it ("rootmod 2 17").
std::string worked_example_title(const ProgramInfo& program, const std::vector<std::string_view>& answers);

// What opens and closes a standalone document of the format around bodies
// (empty for text).
std::string sheet_opening(PrintFormat format, std::string_view title);
std::string sheet_closing(PrintFormat format);
