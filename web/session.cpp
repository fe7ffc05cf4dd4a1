#include "web/session.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/console.hpp"
#include "common/displays/both_displays.hpp"
#include "common/displays/plain_display.hpp"
#include "common/displays/terminal/terminal_display.hpp"
#include "common/document/builder.hpp"
#include "common/document/formats.hpp"
#include "common/document/html.hpp"
#include "common/program/runner.hpp"
#include "common/tutor/tutor.hpp"

namespace {

// NOLINTBEGIN: the bodies are JavaScript.
EM_JS(void, host_transcript, (const char* text, int length),
      { Module.tty.transcript(UTF8ToString(text, length)); });

// What the program waits for: 1 a typed line (with the question's prompt
// and hint, when it is one), 2 a pause, 3 a tutor's question for a value
// of the run (its prompt, and what was said of the answer before), 0
// nothing (it runs).
EM_JS(void, host_waiting, (int what, const char* prompt, const char* hint),
      { Module.tty.waiting(what, UTF8ToString(prompt), UTF8ToString(hint)); });

// A line the program has read, as it stood on the screen at its Enter.
EM_JS(void, host_answered, (const char* text, int length),
      { Module.tty.answered(UTF8ToString(text, length)); });

// A block of the run's HTML document, completed just now, and its section.
EM_JS(void, host_fragment, (int section, const char* text, int length),
      { Module.tty.fragment(section, UTF8ToString(text, length)); });

// The finished run's HTML document, and one by one the answers it took, in
// order (print mode's command line for the same run: the page has it write
// the Markdown and the LaTeX when they are asked for).
EM_JS(void, host_document, (const char* html), { Module.tty.document(UTF8ToString(html)); });
EM_JS(void, host_taken, (const char* text, int length), { Module.tty.taken(UTF8ToString(text, length)); });
// "Your turn": whether the page asked for it (?try=1, the reading view's
// switch, Practice's "Try it yourself").
EM_JS(int, host_try_it, (), { return Module.tty.tryIt ? 1 : 0; });

// The blocks still being written when a tutor asks (the trace so far
// around the value asked for), as HTML, and its section; empty when none.
EM_JS(void, host_draft, (int section, const char* text, int length),
      { Module.tty.draft(section, UTF8ToString(text, length)); });

// A value judged: how it fared (right, second, wrong), the first whole
// number given for it, and the last thing the tutor said ("It is 4.");
// and at the end the count.
EM_JS(void, host_verdict, (const char* kind, const char* first, const char* said),
      { Module.tty.verdict(UTF8ToString(kind), UTF8ToString(first), UTF8ToString(said)); });
EM_JS(void, host_tally, (const char* text), { Module.tty.tally(UTF8ToString(text)); });
// NOLINTEND

// The run's marks: its document, built as it goes, whose HTML blocks go to
// the page as they are completed (its reading view) and which it offers at
// the end; each line read (for the link to this run) and the answers the
// questions took. Only the HTML is rendered here: the other formats cost the
// run time and come from print mode when the page is asked for them.
class PageMarks final : public MarkSink {
public:
    explicit PageMarks(std::string_view program) : builder_(program) {}

    void mark(const Mark& mark) override {
        builder_.mark(mark);
        switch (mark.kind) {
        case Mark::Kind::line_read:
            last_line_ = mark.text;
            answered_ = in_question_;
            host_answered(mark.text.data(), static_cast<int>(mark.text.size()));
            break;
        case Mark::Kind::question_begin:
            in_question_ = true;
            answered_ = false;
            break;
        case Mark::Kind::question_end:
            answers_.push_back(last_line_);
            in_question_ = answered_ = false;
            break;
        case Mark::Kind::step_begin: draft_due_ = true; break;
        case Mark::Kind::verdict: verdict(mark.text); break;
        case Mark::Kind::tally: host_tally(prose_on_screen(mark.text).c_str()); break;
        default: break;
        }
    }
    void ended(const ProgramEnd& end) override {
        if (answered_) answers_.push_back(last_line_);  // the answer that ended the run
        in_question_ = answered_ = false;
        builder_.ended(end);
        send_fragments();
    }

    const document::Builder& builder() const { return builder_; }
    // At a tutor's question, once: the blocks around it, as they stand.
    void send_draft() {
        if (!draft_due_) return;
        draft_due_ = false;
        std::string html;
        for (const document::Block& block : builder_.draft()) html += document::html_block(block);
        host_draft(static_cast<int>(builder_.document().sections.size() - 1), html.data(),
                   static_cast<int>(html.size()));
    }
    void send_fragments() {
        const document::Document& doc = builder_.document();
        if (const document::Paragraph* problem = builder_.take_new_problem()) {
            const std::string html = document::html_problem(*problem);
            host_fragment(static_cast<int>(doc.sections.size() - 1), html.data(),
                          static_cast<int>(html.size()));
        }
        for (auto [section, block] : builder_.take_new_blocks()) {
            const std::string html = document::html_block(doc.sections[section].blocks[block]);
            host_fragment(static_cast<int>(section), html.data(), static_cast<int>(html.size()));
        }
    }
    // The HTML document as print mode writes it for the same answers (those
    // taken: print mode ends at a refused one), and those answers.
    void send_document() const {
        for (const std::string& answer : answers_) host_taken(answer.data(), static_cast<int>(answer.size()));
        host_document(document::render(*document::format_named("html"), builder_.document(), {}).c_str());
    }

private:
    // A verdict's mark (common/console/marks.hpp): its kind, its first
    // answer, and the last thing said of it, for the page's live text.
    static void verdict(std::string_view text) {
        std::vector<std::string> fields;
        for (std::size_t at = 0; fields.size() < 4;) {
            const std::size_t tab = std::min(text.find('\t', at), text.size());
            fields.emplace_back(text.substr(at, tab - at));
            at = std::min(tab + 1, text.size());
        }
        const std::string first = fields[2].substr(0, fields[2].find('\n'));
        const std::string said = prose_on_screen(fields[3].substr(fields[3].rfind('\n') + 1));
        host_verdict(fields[0].c_str(), first.c_str(), said.c_str());
    }

    document::Builder builder_;
    std::string last_line_;             // the last line read
    bool in_question_ = false;          // a question is open
    bool answered_ = false;             // the last line read answers the question still open
    std::vector<std::string> answers_;  // the answers taken
    bool draft_due_ = false;            // a tutor's question whose draft is still to go
};

// The display the program runs on: the real terminal and the plain text
// together. The page also learns what the program waits for (its touch keys
// and reading view offer Continue at a pause and an input at a question; a
// link types its answers into a line), and takes the blocks completed
// before each wait.
class PageDisplay final : public Display {
public:
    PageDisplay(Display& inner, PageMarks& marks) : inner_(inner), marks_(marks) {}

    void row_changed(int row, int from, int to, const unsigned char* cells, bool erased) override {
        inner_.row_changed(row, from, to, cells, erased);
    }
    void scrolled() override { inner_.scrolled(); }
    void cleared() override { inner_.cleared(); }
    void bell() override { inner_.bell(); }
    void cursor(int column, int row) override { inner_.cursor(column, row); }
    int read_key(KeyFor purpose, int timeout_ms) override {
        marks_.send_fragments();
        const document::Builder::Waiting waiting = marks_.builder().waiting();
        const bool step = waiting.what == document::Builder::Waiting::For::step;
        if (step) marks_.send_draft();
        host_waiting(step                      ? 3
                     : purpose == KeyFor::line ? 1
                                               : 2,
                     waiting.prompt.c_str(), waiting.hint.c_str());
        int key = inner_.read_key(purpose, timeout_ms);
        host_waiting(0, "", "");
        return key;
    }
    bool break_typed() override { return inner_.break_typed(); }
    bool report_on_screen() const override { return inner_.report_on_screen(); }
    bool asks_again() const override { return inner_.asks_again(); }
    void close(const std::string& report) override { inner_.close(report); }

private:
    Display& inner_;
    PageMarks& marks_;
};

}  // namespace

int run_in_browser(std::string_view program, void (*body)()) {
    TerminalDisplay terminal;
    std::string problem = terminal.open();
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 1;
    }
    // Its keys are never read: the terminal's are.
    PlainDisplay plain({}, ProgramEnd{});
    std::string text;
    plain.write_to(&text);
    BothDisplays both(terminal, plain);
    PageMarks marks(program);
    PageDisplay page(both, marks);
    tutor::Dialogue tutor;
    std::function<void()> run = body;
    if (host_try_it() != 0) run = [&] { tutor::run(tutor, body); };
    ProgramEnd end = run_on(page, marks, run, terminal.start_column(), terminal.start_row());
    host_transcript(text.data(), static_cast<int>(text.size()));
    if (end.error.empty()) marks.send_document();
    if (!end.error.empty()) std::fprintf(stderr, "%s\n", end.error.c_str());
    return end.code;
}
