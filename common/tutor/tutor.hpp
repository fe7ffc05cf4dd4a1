// "Your turn": a tutor asks the student for each value the run derives,
// just before the run writes it (the programs name them where they write
// them: common/numbers/derived.hpp), and judges the answer against the
// run's own value. The run is the worked example all the same: a right
// value, or the right one shown, is written where the screen writes it.
//
// Two tutors: the dialogue's, which asks at the terminal (and on the page)
// on the rows below the trace, two tries a value; and print mode's judge,
// which takes the student's values given in advance, one try each. Both
// mark each verdict and, at the end, the count (common/console/marks.hpp),
// for whatever builds the run's document; print mode's text has their
// verdicts from judged_text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/numbers/derived.hpp"

namespace tutor {

// How a value fared, and what the tutor said of it.
struct Judged {
    enum class Kind {
        right,         // at the first try
        second,        // right at the second try (the dialogue's)
        wrong,         // the tries used up: the right one shown
        missing,       // print mode: none given
        not_a_number,  // print mode: what was given is no whole number
    };
    Kind kind = Kind::missing;
    std::string prompt;              // the question as the program gave it, with $
    std::string value;               // the right value, as the screen writes it
    std::vector<std::string> given;  // the answers taken, as typed
    std::vector<std::string> says;   // prose with $: "Not quite: ...", "It is 4."
};

class Tutor : public Asker {
public:
    const std::vector<Judged>& judged() const { return judged_; }
    int found() const { return found_; }
    int asked() const { return static_cast<int>(judged_.size()); }
    // "You found N of M values at the first try."
    std::string tally() const;
    // The run is over, after its result or a stop: the count is marked
    // (and the dialogue writes it below the run).
    virtual void finish();

protected:
    // Keeps the verdict and marks it.
    void record(Judged judged);

private:
    std::vector<Judged> judged_;
    int found_ = 0;
};

// The dialogue's tutor. Each value is asked on the row below the trace
// (the screen moved up first where the bottom rows are needed), what is
// said of an answer on the row under the question, both aside
// (console::begin_aside): nothing of them stays in the run. Text that is
// no whole number is refused with its reason and asked again, no try; a
// wrong answer gets "Not quite: " and the rule with the run's numbers and
// is asked again; a second one "It is V.", which stays in view below the
// trace until the run or the next question needs its row (the next
// question shows it again, and the end, above the count).
class Dialogue final : public Tutor {
public:
    void ask(const Derived& value) override;
    void finish() override;

private:
    std::string shown_;  // the last value's "It is V.", kept in view
};

// Print mode's judge: the student's values given in advance, taken in
// turn, one for each value asked; a value not given counts as not found.
class Judge final : public Tutor {
public:
    explicit Judge(std::vector<std::string> values) : values_(std::move(values)) {}
    void ask(const Derived& value) override;
    // The values given past the last one asked.
    int unused() const;

private:
    std::vector<std::string> values_;
    std::size_t next_ = 0;
};

// Runs `body` with `tutor` asking for its values; after the result or a
// stop (an end with exit code 0) the tutor finishes. Every end goes on up.
void run(Tutor& tutor, const std::function<void()>& body);

// Print mode's text after the screens: each value asked, in order, with
// its answer and its verdict, then the count; the glyphs as the screens
// write them.
std::string judged_text(const Tutor& tutor);

// What is said of a wrong answer: "Not quite: " and the rule.
inline constexpr std::string_view not_quite = "Not quite: ";

}  // namespace tutor
