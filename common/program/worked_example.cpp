#include "common/program/worked_example.hpp"

#include <utility>

#include "common/console/keys.hpp"
#include "common/displays/both_displays.hpp"
#include "common/displays/document/document_display.hpp"
#include "common/displays/plain_display.hpp"
#include "common/displays/terminal/key_decoder.hpp"
#include "common/program/runner.hpp"

namespace {

// The keys of an answer as the dialogue reads the same bytes typed in one
// go: through the terminal's own decoder (UTF-8 as the screen's characters,
// DEL a Backspace, an escape sequence its key), nothing more coming after
// them, then Enter. Ctrl-Z asks the dialogue to suspend, which is no key,
// and print mode has nothing to suspend.
void append_keys(std::string& keys, std::string_view answer) {
    KeyDecoder decoder;
    const KeyDecoder::Clock::time_point typed{};
    decoder.take(answer, typed);
    decoder.take({}, typed + KeyDecoder::wait);  // a lone Esc is the Esc key, and so on
    while (decoder.has_key()) {
        int code = decoder.next_key();
        if (code == KeyDecoder::suspend) continue;
        // A key without a character as the plain display reads it: 0, then its scan code.
        if (code >= key::named) keys.push_back(static_cast<char>(key::extended)), code = key::scan_code(code);
        keys.push_back(static_cast<char>(code));
    }
    keys.push_back(static_cast<char>(key::enter));
}

DocumentFormat document_format(PrintFormat format) {
    switch (format) {
    case PrintFormat::html: return DocumentFormat::html;
    case PrintFormat::latex: return DocumentFormat::latex;
    default: return DocumentFormat::markdown;
    }
}

}  // namespace

std::optional<PrintFormat> print_format_named(std::string_view name) {
    if (name == "text") return PrintFormat::text;
    if (name == "markdown") return PrintFormat::markdown;
    if (name == "html") return PrintFormat::html;
    if (name == "latex") return PrintFormat::latex;
    return std::nullopt;
}

std::string worked_example_title(const ProgramInfo& program, const std::vector<std::string_view>& answers) {
    std::string title(program.name);
    for (std::string_view answer : answers) {
        title += ' ';
        for (char c : answer) title += static_cast<unsigned char>(c) < 32 || c == 127 ? ' ' : c;
    }
    return title;
}

std::string sheet_opening(PrintFormat format, std::string_view title) {
    return format == PrintFormat::text ? std::string() : document_opening(document_format(format), title);
}

std::string sheet_closing(PrintFormat format) {
    return format == PrintFormat::text ? std::string() : document_closing(document_format(format));
}

WorkedExample run_worked_example(const ProgramInfo& program, const std::vector<std::string_view>& answers,
                                 PrintFormat format, bool standalone) {
    std::string keys;  // one key code a byte, as the plain display reads them
    for (std::string_view answer : answers) append_keys(keys, answer);
    PlainDisplay plain(std::move(keys), ProgramEnd{2, {}, "an answer is missing (an empty answer is none)"});
    std::string text;
    plain.write_to(&text);
    WorkedExample example;
    ProgramEnd end;
    if (format == PrintFormat::text) {
        end = run_on(plain, program.body);
    } else {
        DocumentDisplay document(document_format(format));
        BothDisplays both(plain, document);
        end = run_on(both, program.body);
        if (end.error.empty()) example.screens = std::move(text);
        text = standalone ? document.document(worked_example_title(program, answers)) : document.body();
    }
    example.status = end.code;
    example.error = end.error;
    if (end.error.empty()) example.text = std::move(text);
    return example;
}
