#include "common/program/sheet.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/console/cp437.hpp"
#include "common/document/formats.hpp"
#include "common/document/html.hpp"
#include "common/program/command_line.hpp"
#include "common/program/worked_example.hpp"

namespace {

// The sheet's own writers take the formats by name, and HTML's escaper.
const document::Format& format_of(std::string_view name) { return *document::format_named(name); }
std::string html_escape(std::string_view text) { return document::html_escaped(text); }

// A sheet as a document: its own parts (title, instructions, exercises,
// the answers' heading and each answer's heading) in one format, the
// solutions as the program's worked examples in the same format, the bodies
// print mode writes (common/program/worked_example.hpp).
class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    // `again`: the command that makes the same sheet.
    virtual void title(std::string_view title, std::uint64_t seed, std::string_view again) = 0;
    virtual void paragraph(std::string_view text) = 0;
    virtual void exercise(int number, std::string_view problem, std::string_view command,
                          std::string_view link) = 0;
    virtual void answers_heading() = 0;
    virtual void answer(int number, std::string_view command, std::string_view note,
                        std::string_view solution) = 0;
    virtual std::string finish() = 0;
};

// `first` and the words of `text`, in lines of at most 80 columns, the lines
// after the first begun by `indent`.
std::string wrapped(const std::string& first, std::string_view text, const std::string& indent) {
    std::string out, line = first;
    std::size_t columns = first.size();  // the label is ASCII
    bool fresh = true;                   // nothing but the label on the line yet
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        // A bracket of a few words stays on one line: "(mod 97)", "(d = 2)".
        std::size_t close = text.find(')', at);
        if (text[at] == '(' && close != std::string_view::npos && close > end && close - at < 16)
            end = std::min(text.size(), text.find(' ', close) == std::string_view::npos
                                            ? text.size()
                                            : text.find(' ', close));
        std::string_view word = text.substr(at, end - at);
        std::size_t width = 0;  // columns: UTF-8 lead bytes
        for (char c : word) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (!fresh && columns + 1 + width > 80) {
            out += line + "\n";
            line = indent;
            columns = indent.size();
            fresh = true;
        }
        if (!fresh) {
            line += ' ';
            ++columns;
        }
        line += word;
        columns += width;
        fresh = false;
        at = end + 1;
    }
    return out + line + "\n";
}

// Plain text, as print mode writes: lines of at most 80 columns, the
// answers on a page of their own (a line holding only a form feed before
// them), each solution print mode's text for its answers.
class TextSheet final : public SheetWriter {
public:
    void title(std::string_view title, std::uint64_t seed, std::string_view again) override {
        text_ += std::string(title) + "\nSeed " + std::to_string(seed) + ", made again by\n  " +
                 std::string(again) + "\n\n";
    }
    void paragraph(std::string_view text) override { text_ += std::string(text) + "\n\n"; }
    void exercise(int number, std::string_view problem, std::string_view command,
                  std::string_view link) override {
        std::string label = std::to_string(number) + ". ";
        std::string indent(label.size(), ' ');
        text_ += wrapped(label, problem, indent) + indent + std::string(command) + "\n" + indent +
                 std::string(link) + "\n\n";
    }
    void answers_heading() override { text_ += "\f\nAnswers\n\n"; }
    void answer(int number, std::string_view command, std::string_view note,
                std::string_view solution) override {
        text_ += std::to_string(number) + ". " + std::string(command) + "\n";
        if (!note.empty()) text_ += "   " + std::string(note) + "\n";
        text_ += "\n" + std::string(solution) + "\n";
    }
    std::string finish() override { return std::move(text_); }

private:
    std::string text_;
};

// Markdown: CommonMark, the problems a numbered list, each solution the
// body print mode writes for its answers.
std::string markdown_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\`*_[]<>#|$").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

class MarkdownSheet final : public SheetWriter {
public:
    void title(std::string_view title, std::uint64_t seed, std::string_view again) override {
        text_ += sheet_opening(format_of("markdown"), title) + "Seed " + std::to_string(seed) +
                 ", made again by `" + std::string(again) + "`\n\n";
    }
    void paragraph(std::string_view text) override { text_ += markdown_text(text) + "\n\n"; }
    void exercise(int number, std::string_view problem, std::string_view command,
                  std::string_view link) override {
        text_ += std::to_string(number) + ". " + markdown_text(problem) + "\\\n   `" + std::string(command) +
                 "`, [" + markdown_text(link) + "](" + std::string(link) + ")\n\n";
    }
    void answers_heading() override { text_ += "## Answers\n\n"; }
    void answer(int number, std::string_view command, std::string_view note,
                std::string_view solution) override {
        text_ += "### " + std::to_string(number) + ". `" + std::string(command) + "`\n\n";
        if (!note.empty()) text_ += "*" + markdown_text(note) + "*\n\n";
        text_ += std::string(solution);
        if (!text_.ends_with("\n\n")) text_ += "\n";
    }
    std::string finish() override {
        text_ += sheet_closing(format_of("markdown"));
        while (text_.ends_with("\n\n")) text_.pop_back();
        return std::move(text_);
    }

private:
    std::string text_;
};

// HTML: one standalone file (print mode's head and style), the answers
// starting a new printed page.
class HtmlSheet final : public SheetWriter {
public:
    void title(std::string_view title, std::uint64_t seed, std::string_view again) override {
        text_ += sheet_opening(format_of("html"), title) + "<p>Seed " + std::to_string(seed) +
                 ", made again by <code>" + html_escape(again) + "</code></p>\n";
    }
    void paragraph(std::string_view text) override { text_ += "<p>" + html_escape(text) + "</p>\n"; }
    void exercise(int number, std::string_view problem, std::string_view command,
                  std::string_view link) override {
        if (number == 1) text_ += "<ol>\n";
        text_ += "<li><p>" + html_escape(problem) + "<br>\n<code>" + html_escape(command) +
                 "</code>, <a href=\"" + html_escape(link) + "\">" + html_escape(link) + "</a></p></li>\n";
    }
    void answers_heading() override { text_ += "</ol>\n<h2 style=\"break-before: page\">Answers</h2>\n"; }
    void answer(int number, std::string_view command, std::string_view note,
                std::string_view solution) override {
        text_ += "<h3>" + std::to_string(number) + ". <code>" + html_escape(command) + "</code></h3>\n";
        if (!note.empty()) text_ += "<p><em>" + html_escape(note) + "</em></p>\n";
        text_ += std::string(solution);
    }
    std::string finish() override { return std::move(text_) + sheet_closing(format_of("html")); }

private:
    std::string text_;
};

// LaTeX: print mode's preamble (pdflatex, the base packages), the answers
// on a new page. The glyphs of the problems and notes as mathematics, the
// commands and links in typewriter type that may break after a comma.
std::string latex_text(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        std::string_view rest = text.substr(at);
        auto glyph = [&](std::string_view utf8, std::string_view latex) {
            if (!rest.starts_with(utf8)) return false;
            out += latex;
            at += utf8.size() - 1;
            return true;
        };
        if (glyph("\u00b2", "\\textsuperscript{2}") || glyph("\u2261", "$\\equiv$") ||
            glyph("\u2219", "$\\cdot$") || glyph("\u00b1", "$\\pm$") || glyph("\u2265", "$\\geq$") ||
            glyph("\u2264", "$\\leq$"))
            continue;
        char c = text[at];
        switch (c) {
        case '\\': out += "\\textbackslash{}"; break;
        case '^': out += "\\^{}"; break;
        case '~': out += "\\~{}"; break;
        case '<': out += "$<$"; break;
        case '>': out += "$>$"; break;
        case '&':
        case '%':
        case '$':
        case '#':
        case '_':
        case '{':
        case '}':
            out += '\\';
            out += c;
            break;
        case ',': out += ",\\allowbreak{}"; break;
        default: out += c;
        }
    }
    return out;
}

std::string latex_code(std::string_view text) { return "\\texttt{" + latex_text(text) + "}"; }

class LatexSheet final : public SheetWriter {
public:
    void title(std::string_view title, std::uint64_t seed, std::string_view again) override {
        text_ += sheet_opening(format_of("latex"), title) + "Seed " + std::to_string(seed) +
                 ", made again by " + latex_code(again) + "\n\n";
    }
    void paragraph(std::string_view text) override { text_ += latex_text(text) + "\n\n"; }
    void exercise(int number, std::string_view problem, std::string_view command,
                  std::string_view link) override {
        if (number == 1) text_ += "\\begin{enumerate}\n";
        text_ +=
            "\\item " + latex_text(problem) + "\\\\\n" + latex_code(command) + ", " + latex_code(link) + "\n";
    }
    void answers_heading() override { text_ += "\\end{enumerate}\n\n\\newpage\n\\section*{Answers}\n\n"; }
    void answer(int number, std::string_view command, std::string_view note,
                std::string_view solution) override {
        text_ += "\\subsection*{" + std::to_string(number) + ". " + latex_code(command) + "}\n\n";
        if (!note.empty()) text_ += "\\emph{" + latex_text(note) + "}\n\n";
        text_ += std::string(solution);
        if (!text_.ends_with("\n\n")) text_ += "\n";
    }
    std::string finish() override { return std::move(text_) + sheet_closing(format_of("latex")); }

private:
    std::string text_;
};

// By the name of the format, until the sheets are documents of their own.
std::unique_ptr<SheetWriter> writer_for(const document::Format& format) {
    if (format.name == "markdown") return std::make_unique<MarkdownSheet>();
    if (format.name == "html") return std::make_unique<HtmlSheet>();
    if (format.name == "latex") return std::make_unique<LatexSheet>();
    return std::make_unique<TextSheet>();
}

// A value given on the command line as a message names it: no byte of it
// acts on the terminal.
std::string shown(std::string_view value) { return quoted_text(value, utf8_output()); }

// A whole number from the command line within [low, high], or none.
std::optional<std::uint64_t> whole_in(std::string_view text, std::uint64_t low, std::uint64_t high) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// The sheet's options as given, --name=VALUE or --name VALUE, each once.
struct SheetOptions {
    std::optional<std::string_view> sheet, digits, seed, kinds, order, format;
    std::string error;  // the first misuse, if any
};

// The options, in the order the command that makes a sheet again names
// them; `own`: the sheet's own, which ask for a sheet (--format is print
// mode's too). A new option is a row here and its reading in make_sheet.
struct SheetOption {
    std::string_view name;
    std::optional<std::string_view> SheetOptions::*value;
    bool own;
};
constexpr std::array<SheetOption, 6> sheet_options = {{
    {"--sheet", &SheetOptions::sheet, true},
    {"--digits", &SheetOptions::digits, true},
    {"--seed", &SheetOptions::seed, true},
    {"--kinds", &SheetOptions::kinds, true},
    {"--order", &SheetOptions::order, true},
    {"--format", &SheetOptions::format, false},
}};

const SheetOption* sheet_option(std::string_view name) {
    for (const SheetOption& option : sheet_options)
        if (option.name == name) return &option;
    return nullptr;
}

SheetOptions read_options(int argc, char** argv) {
    SheetOptions options;
    for (int i = 1; i < argc && options.error.empty(); ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg.substr(0, arg.find('='));
        const SheetOption* option = sheet_option(name);
        if (option == nullptr) {
            options.error = "a sheet takes no other arguments: " + shown(arg);
            continue;
        }
        std::optional<std::string_view>& slot = options.*(option->value);
        if (slot.has_value()) {
            options.error = std::string(name) + " given twice";
        } else if (name.size() < arg.size()) {
            slot = arg.substr(name.size() + 1);
        } else if (i + 1 < argc) {
            slot = std::string_view(argv[++i]);
        } else {
            options.error = std::string(name) + " needs a value";
        }
    }
    if (options.error.empty() && !options.sheet) options.error = "the options of a sheet go with --sheet=N";
    return options;
}

// The sizes --digits gives: D, or A-B with A <= B, within [low, high].
std::optional<std::pair<int, int>> digits_in(std::string_view text, int low, int high) {
    std::size_t dash = text.find('-');
    auto one = [&](std::string_view part) {
        return whole_in(part, static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high));
    };
    std::optional<std::uint64_t> first = one(text.substr(0, dash));
    std::optional<std::uint64_t> last = dash == std::string_view::npos ? first : one(text.substr(dash + 1));
    if (!first || !last || *first > *last) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(*first), static_cast<int>(*last));
}

// The kinds --kinds names, as bits of the maker's table, or none when a name
// is not there.
std::optional<std::uint32_t> kinds_in(std::string_view text, std::span<const ExerciseKind> kinds) {
    std::uint32_t chosen = 0;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find(',', at), text.size());
        std::string_view name = text.substr(at, end - at);
        std::size_t found = 0;
        while (found < kinds.size() && kinds[found].name != name) ++found;
        if (found == kinds.size()) return std::nullopt;
        chosen |= std::uint32_t{1} << found;
        at = end + 1;
    }
    return chosen;
}

std::string joined(const std::vector<std::string>& answers, std::string_view between) {
    std::string text;
    for (const std::string& answer : answers) text += (text.empty() ? "" : std::string(between)) + answer;
    return text;
}

}  // namespace

bool asks_for_sheet(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") return false;
        const SheetOption* option = sheet_option(arg.substr(0, arg.find('=')));
        if (option != nullptr && option->own) return true;
    }
    return false;
}

std::string sheet_usage(const ProgramInfo& program) {
    return "       " + std::string(program.name) +
           " --sheet=N [--digits=D|A-B] [--kinds=LIST]\n"
           "               [--order=graded|shuffled] [--seed=S] [--format=NAME]\n";
}

SheetResult make_sheet(const ProgramInfo& program, const SheetMaker& maker, int argc, char** argv,
                       std::uint64_t drawn_seed) {
    std::string name(program.name);
    auto misuse = [&](const std::string& why) { return SheetResult{2, "", name + ": " + why + "\n"}; };
    SheetOptions options = read_options(argc, argv);
    if (!options.error.empty()) return misuse(options.error);

    std::optional<std::uint64_t> count = whole_in(*options.sheet, min_sheet, max_sheet);
    if (!count)
        return misuse("--sheet takes the number of exercises, " + std::to_string(min_sheet) + " to " +
                      std::to_string(max_sheet) + ", not " + shown(*options.sheet));
    Request request;
    request.count = static_cast<int>(*count);
    request.low_digits = request.high_digits = maker.default_digits;
    if (options.digits) {
        std::optional<std::pair<int, int>> digits =
            digits_in(*options.digits, maker.min_digits, maker.max_digits);
        const bool range = options.digits->find('-') != std::string_view::npos;
        if (!digits)
            return misuse("--digits takes " + std::string(maker.digits) + ", " +
                          std::to_string(maker.min_digits) + " to " + std::to_string(maker.max_digits) +
                          (range ? ", or a range of them A-B" : "") + ", not " + shown(*options.digits));
        std::tie(request.low_digits, request.high_digits) = *digits;
    }
    if (options.kinds) {
        std::optional<std::uint32_t> kinds = kinds_in(*options.kinds, maker.kinds);
        if (!kinds) {
            std::string names;
            for (const ExerciseKind& kind : maker.kinds)
                names += (names.empty() ? "" : ", ") + std::string(kind.name);
            return misuse("--kinds takes a list of the kinds " + names + " (between commas), not " +
                          shown(*options.kinds));
        }
        request.kinds = *kinds;
    }
    const bool shuffled = options.order == "shuffled";
    if (options.order && !shuffled && options.order != "graded")
        return misuse("--order takes graded (from easiest to hardest) or shuffled, not " +
                      shown(*options.order));
    // A drawn seed is kept short, to be read off the sheet and typed again.
    std::optional<std::uint64_t> seed = drawn_seed % 1000000000;
    if (options.seed) {
        seed = whole_in(*options.seed, 0, UINT64_MAX);
        if (!seed)
            return misuse("--seed takes a whole number, 0 to " + std::to_string(UINT64_MAX) + ", not " +
                          shown(*options.seed));
    }
    std::string_view format_name = options.format.value_or("text");
    const document::Format* format = document::format_named(format_name);
    if (!format)
        return misuse("unknown format " + shown(format_name) + " (the formats: " + document::format_names() +
                      ")");
    std::unique_ptr<SheetWriter> writer = writer_for(*format);

    // Each exercise is run once: its screens show the chooser its path, and
    // the run in the sheet's format is its solution.
    auto run = [&program, &format](const std::vector<std::string>& answers) {
        WorkedExample made = run_worked_example(program, {answers.begin(), answers.end()}, *format,
                                                document::Part::body, 2, true);
        Run ran;
        ran.solution = std::move(made.text);
        ran.screens = std::move(made.screens);
        return ran;
    };
    Draws draws(*seed);
    std::vector<Exercise> exercises = maker.choose(draws, request, run);
    Draws order = Draws(*seed).part(UINT64_MAX);
    put_in_order(exercises, shuffled, order);

    // The command that makes the sheet again names every option given, and
    // the sheet's size and seed always.
    std::string digits = std::to_string(request.low_digits);
    if (request.high_digits != request.low_digits) digits += "-" + std::to_string(request.high_digits);
    std::string again = name;
    for (const SheetOption& option : sheet_options) {
        std::optional<std::string_view> value = options.*(option.value);
        std::string given = option.value == &SheetOptions::sheet    ? std::to_string(request.count)
                            : option.value == &SheetOptions::digits ? digits
                            : option.value == &SheetOptions::seed   ? std::to_string(*seed)
                            : value                                 ? std::string(*value)
                                                                    : std::string();
        if (!given.empty()) again += " " + std::string(option.name) + "=" + given;
    }
    writer->title(std::string(maker.title) + ": " + std::to_string(exercises.size()) +
                      (exercises.size() == 1 ? " exercise, " : " exercises, ") +
                      maker.sizes(request.low_digits, request.high_digits),
                  *seed, again);
    writer->paragraph(maker.instructions);
    auto command = [&name](const Exercise& e) { return name + " " + joined(e.answers, " "); };
    for (std::size_t i = 0; i < exercises.size(); ++i)
        writer->exercise(static_cast<int>(i + 1), exercises[i].problem, command(exercises[i]),
                         "?program=" + name + "&answers=" + joined(exercises[i].answers, ","));
    writer->answers_heading();
    for (std::size_t i = 0; i < exercises.size(); ++i)
        writer->answer(static_cast<int>(i + 1), command(exercises[i]), exercises[i].note,
                       exercises[i].solution);
    return {0, writer->finish(), ""};
}
