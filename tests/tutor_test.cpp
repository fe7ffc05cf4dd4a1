// "Your turn": the dialogue's tutor asking for every value of the worked
// examples of both programs, in order, on the row below the trace, with the
// screen otherwise the worked example's; and the document of a judged run.
#include "common/tutor/tutor.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/console/console.hpp"
#include "common/console/cp437.hpp"
#include "common/displays/plain_display.hpp"
#include "common/document/builder.hpp"
#include "common/program/runner.hpp"
#include "mulwalk/walkthrough.hpp"
#include "rootmod/rootmod.hpp"
#include "tests/support/recording.hpp"

namespace {

using Rows = std::vector<std::string>;

// The code points of a UTF-8 row.
std::u32string code_points(const std::string& row) {
    std::u32string out;
    for (std::size_t at = 0; at < row.size();) out += next_utf8(row, at);
    return out;
}

// A tutored run at the console: the rows recorded as the recording display
// records them; keys given by what is asked: the program's own questions
// from `answers`, a value's from `lines_for` (the lines typed at it, in
// turn, given its index), a pause a blank at once. At each line read for a
// value, the screen as it stands then.
class TutoredRun final : public Display, public MarkSink {
public:
    using LinesFor = std::function<Rows(std::size_t index)>;

    struct Look {
        std::size_t value = 0;  // the value's index
        int tries = 0;          // lines read for it before this one
        int row = 0;            // the question's row: the cursor's
        Rows screen;            // rows 1..25
        std::size_t history = 0;
    };
    struct Value {
        std::string prompt;
        int written_at = 0;  // the row the run wrote it on; 0 for a check, which is not written
    };

    TutoredRun(Rows answers, LinesFor lines_for)
        : answers_(std::move(answers)), lines_for_(std::move(lines_for)) {
        recording().start("");
    }

    // Runs `body` with the dialogue's tutor from row `row` on (a terminal's
    // dialogue starts below the shell's prompt); the exit code.
    int run(void (*body)(), int row = 1) {
        return run_on(
                   *this, *this, [&] { tutor::run(tutor, body); }, 1, row)
            .code;
    }

    tutor::Dialogue tutor;
    std::vector<Look> looks;
    std::vector<Value> values;

    void row_changed(int row, int from, int to, const unsigned char* cells, bool erased) override {
        recording().row_changed(row, from, to, cells, erased);
    }
    void scrolled() override { recording().scrolled(); }
    void cleared() override { recording().cleared(); }
    void bell() override {}
    void cursor(int, int) override {}
    bool break_typed() override { return false; }
    void close(const std::string& report) override { recording().close(report); }

    int read_key(KeyFor purpose, int) override {
        if (purpose == KeyFor::pause) return ' ';
        if (keys_.empty()) next_line();
        const int key = static_cast<unsigned char>(keys_.front());
        keys_.pop_front();
        return key;
    }

    void mark(const Mark& mark) override {
        switch (mark.kind) {
        case Mark::Kind::step_begin:
            values.push_back({std::string(mark.text)});
            in_step_ = true;
            tries_ = 0;
            step_lines_ = lines_for_(values.size() - 1);
            break;
        case Mark::Kind::verdict:
            in_step_ = false;
            verdict_just_now_ = true;
            return;
        case Mark::Kind::value_begin:
            if (verdict_just_now_) values.back().written_at = cursor_row();
            break;
        default: break;
        }
        verdict_just_now_ = false;
    }
    void ended(const ProgramEnd&) override {}

private:
    Rows answers_;
    LinesFor lines_for_;
    std::deque<char> keys_;
    bool in_step_ = false, verdict_just_now_ = false;
    int tries_ = 0;
    Rows step_lines_;

    void next_line() {
        std::string line;
        if (in_step_) {
            Look look{values.size() - 1, tries_, cursor_row(), {}, recording().history().size()};
            for (int r = 1; r <= screen_rows; ++r) look.screen.push_back(recorded::row_text(r));
            looks.push_back(std::move(look));
            if (static_cast<std::size_t>(tries_) >= step_lines_.size())
                throw ProgramEnd{-1, {}, "lines ran out"};
            line = step_lines_[static_cast<std::size_t>(tries_++)];
        } else {
            if (answers_.empty()) throw ProgramEnd{-1, {}, "answers ran out"};
            line = answers_.front();
            answers_.erase(answers_.begin());
        }
        keys_.insert(keys_.end(), line.begin(), line.end());
        keys_.push_back('\r');
    }
};

// The run without a tutor: its transcript.
Rows plain_transcript(void (*body)(), const Rows& answers, int row = 1) {
    TutoredRun run(answers, [](std::size_t) { return Rows{}; });
    EXPECT_EQ(run_on(run, run, body, 1, row).code, 0);
    return recorded::transcript();
}

struct Case {
    const char* name;
    void (*body)();
    Rows answers;
    int row = 1;  // where the dialogue starts
};

const Case cases[] = {
    {"rootmod 2 17", rootmod::run, {"2", "17"}},
    {"rootmod 2 17 from row 20", rootmod::run, {"2", "17"}, 20},
    {"rootmod 2 17 from row 25", rootmod::run, {"2", "17"}, 25},
    {"rootmod 10 13", rootmod::run, {"10", "13"}},
    {"rootmod 3 11: the approximation is the root", rootmod::run, {"3", "11"}},
    {"rootmod 2 65537: a long table", rootmod::run, {"2", "65537"}},
    {"rootmod 2 13: no root", rootmod::run, {"2", "13"}},
    {"rootmod 5 15: Euler", rootmod::run, {"5", "15"}},
    {"rootmod 2 91: Fermat", rootmod::run, {"2", "91"}},
    {"rootmod 3 91: a root of 1", rootmod::run, {"3", "91"}},
    {"rootmod 3 2", rootmod::run, {"3", "2"}},
    {"rootmod 26 13", rootmod::run, {"26", "13"}},
    {"rootmod 1 4: even", rootmod::run, {"1", "4"}},
    {"mulwalk direct", mulwalk::run, {"2", "1234", "-5678", "97"}},
    {"mulwalk loop", mulwalk::run, {"2", "1234", "5678", "997"}},
    {"mulwalk loop, d = 1", mulwalk::run, {"1", "12", "5", "13"}},
    {"mulwalk loop, g = 3", mulwalk::run, {"2", "3332", "3331", "3333"}},
};

// No value of these runs is this.
const std::string wrong = "-987654321987";

std::string tally(int found, std::size_t asked) {
    return "You found " + std::to_string(found) + " of " + std::to_string(asked) +
           " values at the first try.";
}

// Every question stands below the trace, which is the worked example's as
// far as it has come: rows above the question hold nothing the final
// transcript does not hold there, rows below what is said of the answer
// are blank, and the value is written on the row above the question (or,
// raised one row up, on the row above that).
void expect_below_the_trace(const TutoredRun& run, const Rows& transcript) {
    for (const TutoredRun::Look& look : run.looks) {
        const TutoredRun::Value& value = run.values[look.value];
        SCOPED_TRACE("value " + std::to_string(look.value + 1) + " " + value.prompt + ", try " +
                     std::to_string(look.tries + 1) + ", question on row " + std::to_string(look.row));
        ASSERT_LE(look.row, screen_rows - 2);
        for (int r = look.row + 3; r <= screen_rows; ++r) EXPECT_EQ(look.screen[r - 1], "") << "row " << r;
        for (int r = 1; r < look.row; ++r) {
            const std::size_t at = look.history + static_cast<std::size_t>(r) - 1;
            const std::u32string shown = code_points(look.screen[r - 1]);
            const std::u32string final = at < transcript.size() ? code_points(transcript[at]) : U"";
            for (std::size_t c = 0; c < shown.size(); ++c) {
                if (shown[c] != U' ') {
                    EXPECT_TRUE(c < final.size() && final[c] == shown[c]) << "row " << r;
                }
            }
        }
        if (value.written_at == 0) continue;
        EXPECT_TRUE(value.written_at == look.row - 1 ||
                    (value.written_at == look.row - 2 && !look.screen[look.row - 2].empty()))
            << "written on row " << value.written_at;
    }
}

TEST(TutorDialogue, EveryValueAskedBelowTheTraceAndTheScreenTheWorkedExample) {
    // The table takes each question to the bottom rows somewhere, and a
    // raised exponent there: the screen moved up to make room.
    bool at_the_bottom = false, raised_at_the_bottom = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rows plain = plain_transcript(c.body, c.answers, c.row);

        // Every value answered wrongly twice: each shown, in the run's order.
        TutoredRun wrong_run(c.answers, [](std::size_t) { return Rows{wrong, wrong}; });
        ASSERT_EQ(wrong_run.run(c.body, c.row), 0);
        Rows expected = plain;
        const std::vector<tutor::Judged>& judged = wrong_run.tutor.judged();
        if (!judged.empty()) expected.push_back("It is " + judged.back().value + ".");  // the last, in view
        expected.push_back(tally(0, judged.size()));
        EXPECT_EQ(recorded::transcript(), expected);
        expect_below_the_trace(wrong_run, expected);
        for (const TutoredRun::Look& look : wrong_run.looks) {
            if (look.row != screen_rows - 2) continue;
            at_the_bottom = true;
            raised_at_the_bottom |= wrong_run.values[look.value].written_at == look.row - 2;
        }
        Rows values;
        for (const tutor::Judged& judged : wrong_run.tutor.judged()) {
            EXPECT_EQ(judged.kind, tutor::Judged::Kind::wrong);
            ASSERT_EQ(judged.says.size(), 2U);
            EXPECT_TRUE(judged.says[0].starts_with("Not quite: ")) << judged.says[0];
            EXPECT_EQ(judged.says[1], "It is $" + judged.value + "$.");
            values.push_back(judged.value);
        }
        // What is said stands on the row under the question: after the
        // first try the rule, and the last value's "It is V." until then.
        for (const TutoredRun::Look& look : wrong_run.looks) {
            const std::string said = look.screen[look.row];
            if (look.tries == 1) {
                EXPECT_TRUE(said.starts_with("Not quite: ")) << said;
            } else if (look.value > 0) {
                EXPECT_EQ(said, "It is " + values[look.value - 1] + ".");
            }
        }

        // Every value right at once.
        TutoredRun right_run(c.answers, [&](std::size_t i) { return Rows{values.at(i)}; });
        ASSERT_EQ(right_run.run(c.body, c.row), 0);
        expected = plain;
        expected.push_back(tally(static_cast<int>(values.size()), values.size()));
        EXPECT_EQ(recorded::transcript(), expected);
        expect_below_the_trace(right_run, expected);
        EXPECT_EQ(right_run.tutor.found(), static_cast<int>(values.size()));

        // Text that is no whole number, and an empty line, are no tries.
        TutoredRun noisy_run(c.answers, [&](std::size_t i) {
            return Rows{"abc", "", "2.5", wrong, values.at(i)};
        });
        ASSERT_EQ(noisy_run.run(c.body, c.row), 0);
        expected.back() = tally(0, values.size());
        EXPECT_EQ(recorded::transcript(), expected);
        for (const tutor::Judged& judged : noisy_run.tutor.judged()) {
            EXPECT_EQ(judged.kind, tutor::Judged::Kind::second);
            EXPECT_EQ(judged.given, (Rows{wrong, judged.value}));
        }
        const Rows said_after = {"That is not a number.", "That is not a number.",
                                 "That is not a whole number."};
        for (const TutoredRun::Look& look : noisy_run.looks) {
            if (look.tries >= 1 && look.tries <= 3) {
                EXPECT_EQ(look.screen[look.row], said_after[look.tries - 1]);
            }
        }
    }
    EXPECT_TRUE(at_the_bottom);
    EXPECT_TRUE(raised_at_the_bottom);
}

TEST(TutorDialogue, TheQuestionForARaisedExponentStandsBelowItsBase) {
    TutoredRun run({"2", "17"}, [](std::size_t i) { return i == 0 ? Rows{"16"} : Rows{"3"}; });
    EXPECT_EQ(run.run(rootmod::run), -1);  // the lines for k run out at its second try
    EXPECT_EQ(recorded::row_text(4), "");
    EXPECT_EQ(recorded::row_text(5), "16 = 2");
    EXPECT_EQ(recorded::row_text(6), "k =");
    EXPECT_EQ(recorded::row_text(7), "Not quite: k counts the factors 2 of p - 1 = 16");
}

TEST(TutorDialogue, NoValueWithoutATutor) {
    // The programs' named writes are plain writes then: nothing asked.
    const Rows plain = plain_transcript(rootmod::run, {"2", "17"});
    EXPECT_EQ(plain.back(), "6² ≡ 2 (mod 17)");
}

// The run of print mode's judge on `values`, as a document.
document::Document judged_document(void (*body)(), const std::string& keys, const Rows& values) {
    tutor::Judge judge(values);
    PlainDisplay plain(keys, ProgramEnd{2});
    document::Builder builder("rootmod");
    run_on(plain, builder, [&] { tutor::run(judge, body); });
    return builder.document();
}

TEST(TutorDocument, VerdictsFollowTheBlockOfTheirValuesAndTheCountTheConclusion) {
    const document::Document doc = judged_document(rootmod::run, "2\r17\r", {"16", "3", "", "x"});
    const std::vector<document::Block>& blocks = doc.sections.back().blocks;
    std::vector<const document::Verdicts*> lists;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto* verdicts = std::get_if<document::Verdicts>(&blocks[i]);
        if (verdicts == nullptr) continue;
        // Never first, never two lists one after the other.
        ASSERT_GT(i, 0U);
        EXPECT_FALSE(std::holds_alternative<document::Verdicts>(blocks[i - 1]));
        lists.push_back(verdicts);
    }
    ASSERT_GE(lists.size(), 2U);
    // 16 = 2^4*1: p - 1, k and m, right, wrong, missing; then (m+1)/2.
    ASSERT_EQ(lists[0]->verdicts.size(), 3U);
    EXPECT_EQ(lists[0]->verdicts[0].kind, document::Verdict::Kind::right);
    EXPECT_EQ(lists[0]->verdicts[1].kind, document::Verdict::Kind::wrong);
    EXPECT_EQ(lists[0]->verdicts[1].given, Rows{"3"});
    EXPECT_EQ(lists[0]->verdicts[2].kind, document::Verdict::Kind::missing);
    EXPECT_TRUE(lists[0]->verdicts[2].given.empty());
    EXPECT_EQ(lists[1]->verdicts[0].kind, document::Verdict::Kind::not_a_number);
    // The count after the conclusion, the last block.
    ASSERT_GE(blocks.size(), 3U);
    const auto* count = std::get_if<document::Paragraph>(&blocks.back());
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(count->lines.size(), 1U);
    ASSERT_EQ(count->lines[0].size(), 1U);
    EXPECT_EQ(std::get<document::Prose>(count->lines[0][0]).text,
              "You found 1 of 20 values at the first try.");
    EXPECT_TRUE(std::holds_alternative<document::Verdicts>(blocks[blocks.size() - 2]));  // the root's
    EXPECT_TRUE(std::holds_alternative<document::Conclusion>(blocks[blocks.size() - 3]));
}

// The builder while a tutor asks: the question waited for, what was said,
// and the block being written as a draft.
class Waits final : public MarkSink {
public:
    document::Builder builder{"rootmod"};
    std::vector<document::Builder::Waiting> waits;
    std::vector<std::vector<document::Block>> drafts;
    void mark(const Mark& mark) override {
        builder.mark(mark);
        if (mark.kind == Mark::Kind::step_begin || mark.kind == Mark::Kind::step_feedback) {
            waits.push_back(builder.waiting());
            drafts.push_back(builder.draft());
        }
    }
    void ended(const ProgramEnd& end) override { builder.ended(end); }
};

TEST(TutorDocument, TheBuilderSaysWhichValueIsAskedAndDraftsItsBlock) {
    Waits waits;
    tutor::Dialogue dialogue;
    recording().start("2\r17\r16\r3\r4\r");
    run_on(recording(), waits, [&] { tutor::run(dialogue, rootmod::run); });
    ASSERT_EQ(waits.waits.size(), 4U);  // p - 1; k, its hint; m
    EXPECT_EQ(waits.waits[0].what, document::Builder::Waiting::For::step);
    EXPECT_EQ(waits.waits[0].prompt, "p - 1 = ");
    EXPECT_EQ(waits.waits[1].prompt, "k = ");
    EXPECT_EQ(waits.waits[1].hint, "");
    EXPECT_EQ(waits.waits[2].hint, "Not quite: k counts the factors 2 of p - 1 = 16");
    EXPECT_EQ(waits.waits[3].prompt, "m = ");
    // At m: the line 16 = 2^4 so far, and the verdicts of p - 1 and k.
    const std::vector<document::Block>& draft = waits.drafts[3];
    ASSERT_EQ(draft.size(), 2U);
    EXPECT_TRUE(std::holds_alternative<document::Paragraph>(draft[0]));
    ASSERT_TRUE(std::holds_alternative<document::Verdicts>(draft[1]));
    EXPECT_EQ(std::get<document::Verdicts>(draft[1]).verdicts.size(), 2U);
    EXPECT_EQ(std::get<document::Verdicts>(draft[1]).verdicts[1].kind, document::Verdict::Kind::second);
}

}  // namespace
