// The document display as the page and the sheets use it: the blocks handed
// out as the run goes, what the run waits for, the lines read, and a run's
// body apart from its standalone wrapper. (What the documents hold is tested
// on the programs' output in tests/cli/test_documents.py.)
#include "common/displays/document/document_display.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/displays/both_displays.hpp"
#include "common/displays/plain_display.hpp"
#include "common/program/runner.hpp"
#include "common/program/worked_example.hpp"
#include "mulwalk/walkthrough.hpp"
#include "rootmod/rootmod.hpp"

namespace {

// Keys given in advance, every pause answered at once; at the first key of each
// answer and at each pause it notes what the document display says then.
class Watching final : public Display {
public:
    Watching(std::string keys, DocumentDisplay& document) : keys_(std::move(keys)), document_(document) {}

    struct Seen {
        DocumentDisplay::Waiting waiting;
        std::vector<DocumentDisplay::Fragment> fragments;  // handed out since the one before
    };
    std::vector<Seen> seen;
    std::vector<std::string> lines_read;

    void row_changed(int, int, int, const unsigned char*, bool) override {}
    void scrolled() override {}
    void cleared() override {}
    void bell() override {}
    void cursor(int, int) override {}
    int read_key(KeyFor purpose, int) override {
        if (purpose == KeyFor::pause || starting_line_)
            seen.push_back({document_.waiting(), document_.take_fragments()});
        if (purpose == KeyFor::pause) return ' ';  // every pause answered at once
        starting_line_ = false;
        if (next_ == keys_.size()) throw ProgramEnd{2, {}, "no more keys"};
        const char key = keys_[next_++];
        if (key == '\r') starting_line_ = true;
        return static_cast<unsigned char>(key);
    }
    bool break_typed() override { return false; }
    void marked(const Mark& mark) override {
        if (mark.kind == Mark::Kind::line_read) lines_read.emplace_back(mark.text);
    }
    void close(const std::string&) override {}

private:
    std::string keys_;
    std::size_t next_ = 0;
    bool starting_line_ = true;
    DocumentDisplay& document_;
};

TEST(DocumentDisplay, HandsOutTheBlocksAsTheRunGoesAndSaysWhatItWaitsFor) {
    DocumentDisplay document(DocumentFormat::html);
    Watching keys("23\b\r17\r", document);  // a Backspace: a = 2
    BothDisplays both(keys, document);
    ASSERT_EQ(run_on(both, rootmod::run).code, 0);

    ASSERT_EQ(keys.seen.size(), 2u);
    EXPECT_EQ(keys.seen[0].waiting.what, DocumentDisplay::Waiting::For::question);
    EXPECT_EQ(keys.seen[0].waiting.prompt, "Enter a = ");
    EXPECT_TRUE(keys.seen[0].fragments.empty()) << "nothing is complete before the first answer";
    EXPECT_EQ(keys.seen[1].waiting.prompt, "Enter p = ");
    ASSERT_EQ(keys.seen[1].fragments.size(), 1u);
    EXPECT_NE(keys.seen[1].fragments[0].text.find("<kbd>2</kbd>"), std::string::npos)
        << "the first question, with its answer as read: " << keys.seen[1].fragments[0].text;
    EXPECT_EQ(keys.lines_read, (std::vector<std::string>{"2", "17"}));

    // The rest once the run is over; all of it is the body.
    EXPECT_TRUE(document.closed());
    EXPECT_EQ(document.waiting().what, DocumentDisplay::Waiting::For::nothing);
    std::string body = "<section>\n";
    for (const Watching::Seen& s : keys.seen)
        for (const DocumentDisplay::Fragment& f : s.fragments) body += f.text;
    for (const DocumentDisplay::Fragment& f : document.take_fragments()) {
        EXPECT_EQ(f.section, 0);
        body += f.text;
    }
    EXPECT_EQ(body + "</section>\n", document.body());
    EXPECT_TRUE(document.take_fragments().empty());
}

TEST(DocumentDisplay, APauseIsAWaitAndAClearANewSection) {
    DocumentDisplay document(DocumentFormat::markdown);
    Watching keys("1\r5\r7\r3\r", document);
    BothDisplays both(keys, document);
    ASSERT_EQ(run_on(both, mulwalk::run).code, 0);

    int pauses = 0, last_section = 0;
    for (const Watching::Seen& s : keys.seen) {
        if (s.waiting.what == DocumentDisplay::Waiting::For::pause) ++pauses;
        for (const DocumentDisplay::Fragment& f : s.fragments) last_section = f.section;
    }
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(keys.seen[0].waiting.hint, "1 ≤ d ≤ 9");
    EXPECT_EQ(last_section, 1) << "the screen cleared after d: the second section";
    EXPECT_EQ(document.body().find("Press any key"), std::string::npos);
}

TEST(WorkedExample, ABodyGoesBetweenTheOpeningAndClosingOfItsFormat) {
    const ProgramInfo rootmod{"rootmod", "A P", 2, "", rootmod::run};
    for (PrintFormat format : {PrintFormat::markdown, PrintFormat::html, PrintFormat::latex}) {
        WorkedExample whole = run_worked_example(rootmod, {"2", "17"}, format);
        WorkedExample body = run_worked_example(rootmod, {"2", "17"}, format, false);
        ASSERT_EQ(whole.status, 0);
        ASSERT_EQ(body.status, 0);
        std::string wrapped = sheet_opening(format, "rootmod 2 17") + body.text + sheet_closing(format);
        while (wrapped.ends_with("\n\n")) wrapped.pop_back();
        EXPECT_EQ(whole.text, wrapped);
        EXPECT_EQ(body.text.find("rootmod 2 17"), std::string::npos) << "no title in the body";
    }
    WorkedExample text = run_worked_example(rootmod, {"abc", "17"}, PrintFormat::text);
    WorkedExample html = run_worked_example(rootmod, {"abc", "17"}, PrintFormat::html);
    EXPECT_EQ(text.status, 106);
    EXPECT_EQ(html.status, 106);
    WorkedExample missing = run_worked_example(rootmod, {"2"}, PrintFormat::latex);
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.text.empty());
    EXPECT_FALSE(missing.error.empty());
    EXPECT_EQ(print_format_named("latex"), PrintFormat::latex);
    EXPECT_FALSE(print_format_named("pdf"));
}

}  // namespace
