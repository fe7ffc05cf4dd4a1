#include "common/program/worked_example.hpp"

#include <functional>
#include <utility>

#include "common/console/keys.hpp"
#include "common/displays/plain_display.hpp"
#include "common/displays/terminal/key_decoder.hpp"
#include "common/document/builder.hpp"
#include "common/program/runner.hpp"
#include "common/tutor/tutor.hpp"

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

}  // namespace

std::string sheet_opening(const document::Format& format, std::string_view title) {
    document::Document empty;
    empty.title = title;
    return document::render(format, empty, {}, document::Part::opening);
}

std::string sheet_closing(const document::Format& format) {
    return document::render(format, {}, {}, document::Part::closing);
}

RecordedRun run_recorded(const ProgramInfo& program, const std::vector<std::string_view>& answers,
                         bool screens) {
    std::string keys;  // one key code a byte, as the plain display reads them
    for (std::string_view answer : answers) append_keys(keys, answer);
    PlainDisplay plain(
        std::move(keys),
        ProgramEnd{2, {}, "an answer is missing (an empty answer is none)", {Outcome::Kind::missing_answer}});
    RecordedRun run;
    plain.write_to(&run.screens);
    if (!screens) plain.keep_no_text();
    document::Builder builder(program.name);
    const ProgramEnd end = run_on(plain, builder, program.body);
    run.error = end.error;
    run.document = builder.take_document();
    return run;
}

namespace {

// A run on `answers`, with `judge` asking for the values when there is one.
WorkedExample run_example(const ProgramInfo& program, const std::vector<std::string_view>& answers,
                          const document::Format& format, document::Part part, int level, bool screens_too,
                          tutor::Judge* judge) {
    std::string keys;  // one key code a byte, as the plain display reads them
    for (std::string_view answer : answers) append_keys(keys, answer);
    PlainDisplay plain(
        std::move(keys),
        ProgramEnd{2, {}, "an answer is missing (an empty answer is none)", {Outcome::Kind::missing_answer}});
    std::string text;
    plain.write_to(&text);
    document::Builder builder(program.name);
    // The text format is the screens alone: no document to build; a
    // document needs no screens, unless asked for them too.
    const bool documented = format.renderer != nullptr;
    if (documented && !screens_too) plain.keep_no_text();
    std::function<void()> body = program.body;
    if (judge != nullptr) body = [&] { tutor::run(*judge, program.body); };
    const ProgramEnd end = documented ? run_on(plain, builder, body) : run_on(plain, body);
    WorkedExample example;
    example.status = end.code;
    example.error = end.error;
    example.outcome = end.outcome;
    if (end.error.empty()) example.text = document::render(format, builder.document(), text, part, level);
    if (end.error.empty() && screens_too) example.screens = documented ? std::move(text) : example.text;
    if (end.error.empty() && judge != nullptr && !documented) example.text += tutor::judged_text(*judge);
    return example;
}

}  // namespace

WorkedExample run_worked_example(const ProgramInfo& program, const std::vector<std::string_view>& answers,
                                 const document::Format& format, document::Part part, int level,
                                 bool screens_too) {
    return run_example(program, answers, format, part, level, screens_too, nullptr);
}

WorkedExample run_judged_example(const ProgramInfo& program, const std::vector<std::string_view>& answers,
                                 const std::vector<std::string_view>& values,
                                 const document::Format& format) {
    tutor::Judge judge(std::vector<std::string>(values.begin(), values.end()));
    WorkedExample example = run_example(program, answers, format, document::Part::whole, 2, false, &judge);
    if (example.error.empty() && judge.unused() > 0)
        example.note = std::to_string(judge.unused()) + (judge.unused() == 1 ? " value" : " values") +
                       " given past the " + std::to_string(judge.asked()) + " the run asks for, not judged";
    return example;
}
