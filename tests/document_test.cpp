// The run's document as the builder makes it from the programs' marks: every
// prose line of both programs against its expected markup (the fixture
// tests/documents/prose_lines.md), the atoms a formula's text gives, how each
// run ends (its Outcome), the title, and the live view the page takes (the
// blocks handed out as the run goes, what it waits for). What the documents
// hold on the command line, and what their readers make of them, is tested
// in tests/cli/test_documents.py and tests/web/documents.test.mjs.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/console/console.hpp"
#include "common/displays/plain_display.hpp"
#include "common/document/builder.hpp"
#include "common/document/formats.hpp"
#include "common/document/tex.hpp"
#include "common/numbers/number_text.hpp"
#include "common/program/runner.hpp"
#include "common/program/worked_example.hpp"
#include "mulwalk/walkthrough.hpp"
#include "rootmod/rootmod.hpp"

namespace {

using document::Atom;
using document::Builder;

// What one scripted run leaves behind. It holds the document by value, so a test can go on reading
// it after the builder, a local of run below, is gone.
struct Ran {
    ProgramEnd end;
    document::Document document;
    // Formulas that a line end had to close. Zero means that every opening $ met its partner on
    // the same line.
    int left_open;
};

// A program on answers given in advance (each ended by Enter), its marks built into a document.
Ran run(void (*body)(), std::string_view name, const std::vector<std::string>& answers) {
    // The answers become one stream of keys: {"2", "17"} gives "2\r17\r".
    std::string keys;
    for (const std::string& answer : answers) keys += answer + "\r";
    // When the keys run out before the program is done, the display ends the run with code 2, and
    // that end carries no outcome. The outcome test below relies on this for {"2"}.
    PlainDisplay plain(keys, ProgramEnd{2, {}, "no more answers"});
    Builder builder(name);
    ProgramEnd end = run_on(plain, builder, body);
    return {end, builder.document(), builder.formulas_left_open()};
}

Ran rootmod_on(const std::vector<std::string>& answers) { return run(rootmod::run, "rootmod", answers); }
Ran mulwalk_on(const std::vector<std::string>& answers) { return run(mulwalk::run, "mulwalk", answers); }

// Every path of both programs: each stop, both of mulwalk's paths, the loop,
// the signs of its factors, a run-time error.
const std::vector<std::vector<std::string>> rootmod_cases = {
    {"2", "17"},   {"13", "17"},     {"-3", "13"},    {"3", "2"},  {"8", "4"},
    {"2", "13"},   {"2", "3"},       {"5", "15"},     {"2", "91"}, {"3", "91"},
    {"1", "-3"},   {"5", "25"},      {"0", "17"},     {"1", "4"},  {"2", "2000000000000000001"},
    {"abc", "17"}, {"10", "642001"}, {"3", "148417"},
};
// The answers stand in the order d, a, b, m.
const std::vector<std::vector<std::string>> mulwalk_cases = {
    {"2", "1234", "-5678", "97"}, {"2", "1234", "-5678", "997"}, {"1", "-100", "100", "33"},
    {"2", "-12", "-34", "97"},    {"1", "5", "5", "33"},         {"9", "5", "5", "1000000000"},
};

// A line's Markdown with every number a placeholder, N or -N: the markup of
// the prose, whatever the values.
std::string markup(document::Line line) {
    // The line came by value, so its numbers can be overwritten here without touching the document
    // it was taken from.
    for (document::Piece& piece : line)
        if (auto* formula = std::get_if<document::Formula>(&piece)) {
            // Atoms nest, an exponent's inside its base's for instance, so a stack of atom lists
            // still to visit stands in for recursion. The pointers stay valid because the walk
            // changes only the atoms' text and never resizes a list of atoms.
            std::vector<std::vector<Atom>*> open = {&formula->atoms};
            while (!open.empty()) {
                std::vector<Atom>* atoms = open.back();
                open.pop_back();
                for (Atom& atom : *atoms) {
                    // The sign is kept because it changes the markup: -5678 becomes -N, which a
                    // product puts in brackets, while 1234 becomes N. A number atom must have some
                    // text, since front() is taken unchecked.
                    if (atom.kind == Atom::Kind::number) atom.text = atom.text.front() == '-' ? "-N" : "N";
                    open.push_back(&atom.inner);
                }
            }
        }
    // The line goes through the real Markdown renderer, as the only paragraph of an otherwise
    // empty document, so the fixture is held against what the programs print. Asking for the body
    // alone keeps a title out of it.
    document::Document one;
    one.sections = {{{document::Paragraph{{line}}}}};
    std::string text = document::render(*document::format_named("markdown"), one, {}, document::Part::body);
    // The renderer ends the paragraph with two more characters, which are no part of the line and
    // would keep it from matching a line of the fixture.
    return text.substr(0, text.size() - 2);
}

// Adds the markup of each prose line in the problem, questions, paragraphs and conclusions. Other
// kinds of block are passed over. As the lines go into a set with their numbers replaced, runs
// that differ only in their values add a line once.
void collect(const document::Document& d, std::set<std::string>& lines) {
    for (const document::Line& line : d.problem.lines) lines.insert(markup(line));
    for (const document::Section& section : d.sections)
        for (const document::Block& block : section.blocks) {
            if (const auto* q = std::get_if<document::Question>(&block)) {
                document::Line line = q->prompt;
                // A hint joins its prompt in brackets, so that a question is a single line of the
                // fixture. Without a hint no empty brackets are written.
                if (!q->hint.empty()) {
                    line.emplace_back(document::Prose{" ("});
                    line.insert(line.end(), q->hint.begin(), q->hint.end());
                    line.emplace_back(document::Prose{")"});
                }
                lines.insert(markup(line));
            } else if (const auto* p = std::get_if<document::Paragraph>(&block)) {
                for (const document::Line& line : p->lines) lines.insert(markup(line));
            } else if (const auto* c = std::get_if<document::Conclusion>(&block)) {
                for (const document::Line& line : c->lines) lines.insert(markup(line));
            }
        }
}

TEST(DocumentProse, EveryProseLineOfBothProgramsIsTheFixturesMarkup) {
    // One set serves both programs, so a line that both of them write needs only one entry in the
    // fixture.
    std::set<std::string> seen;
    for (const auto& answers : rootmod_cases) {
        Ran r = rootmod_on(answers);
        EXPECT_EQ(r.left_open, 0) << "rootmod left a formula open";
        collect(r.document, seen);
    }
    for (const auto& answers : mulwalk_cases) {
        Ran r = mulwalk_on(answers);
        EXPECT_EQ(r.left_open, 0) << "mulwalk left a formula open";
        collect(r.document, seen);
    }
    std::ifstream file(std::string(DOCUMENTS_DIR) + "/prose_lines.md");
    // Without this stop a missing file would read as an empty fixture, and every line seen would
    // be reported.
    ASSERT_TRUE(file) << "tests/documents/prose_lines.md";
    std::set<std::string> fixture;
    // Only lines that themselves begin with <!-- are skipped, so a comment in the fixture must
    // open anew on each of its lines.
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && !line.starts_with("<!--")) fixture.insert(line);
    // The comparison runs both ways: new or changed wording fails here, and an entry that no case
    // produces any more fails in the next loop. A new path in a program therefore needs both a
    // case above and its lines in the fixture.
    for (const std::string& line : seen) EXPECT_TRUE(fixture.count(line)) << "not in the fixture: " << line;
    for (const std::string& line : fixture) EXPECT_TRUE(seen.count(line)) << "no run writes: " << line;
}

TEST(DocumentProse, ALineEndClosesAFormulaLeftOpen) {
    PlainDisplay plain("", ProgramEnd{});
    Builder builder("test");
    // The first line never closes its formula. The second opens and closes its own, with a value
    // written in between by another call.
    run_on(plain, builder, [] {
        write_prose("Since $m² < 5");
        end_line();
        write_prose("and $a");
        write_whole(7);
        write_prose("$ more");
        end_line();
    });
    // Only the first line counts: had its formula run on, the first $ of the second line would
    // have closed it instead of opening one.
    EXPECT_EQ(builder.formulas_left_open(), 1);
    const auto& lines = std::get<document::Paragraph>(builder.document().sections[0].blocks[0]).lines;
    ASSERT_EQ(lines.size(), 2u);
    // The ² turns into an exponent that is a number atom of its own, so it becomes N just as the 5
    // does.
    EXPECT_EQ(markup(lines[0]), "Since $m^{N} < N$");
    EXPECT_EQ(markup(lines[1]), "and $a N$ more") << "a value joins the formula open";
}

// The atoms of a formula's text, each rule once, as TeX.
TEST(DocumentFormula, ItsTextGivesTheSameAtomsAlways) {
    // The program's own notation on the left, its TeX on the right. They are compared character by
    // character, so spacing counts too.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a*b (mod m)", "a \\cdot b \\pmod{m}"},
        {"(mod m)", "(\\operatorname{mod} m)"},         // after a word: the word's space
        {"1234*-5678", "1234 \\cdot ({-5678})"},        // a negative factor in brackets
        {"= -912", "= {-912}"},                         // a sign after a relation
        {"237 = 24*10 - 3", "237 = 24 \\cdot 10 - 3"},  // a binary minus
        {"x ≡ ±6", "x \\equiv \\pm 6"},                 // a sign, not an operation
        {"a'*b' + s'", "a' \\cdot b' + s'"},            // primes
        {"z^((p-1)/2)", "z^{(p - 1) / 2}"},             // ^(...) without its brackets
        {"16 = 2^(4)∙1", "16 = 2^{4} \\cdot 1"},
        {"m² < 10", "m^{2} < 10"},
        {"u is not ≡ ±1", "u \\text{ is not } \\equiv \\pm 1"},  // words are text
        {"2d", "2 d"},
        {"g*b = ...", "g \\cdot b = \\ldots"},
        {"│r*b + s│ ≤ 9", "\\lvert r \\cdot b + s\\rvert \\le 9"},
        {"[10000/m],", "[10000 / m],"},
    };
    for (const auto& [text, tex] : cases) {
        // Both the atoms and the text start empty for each case, so that nothing carries over from
        // the one before.
        std::vector<Atom> atoms;
        document::append_atoms(text, atoms);
        std::string out;
        document::tex_atoms(atoms, out);
        EXPECT_EQ(out, tex) << text;
    }
    std::vector<Atom> atoms;
    document::append_atoms("x ≡ ±6 - 1", atoms);
    // The six atoms are x, ≡, ±, 6, - and 1, which puts ± at index 2 and - at index 4. The count
    // is asserted first because the next lines index into the list.
    ASSERT_EQ(atoms.size(), 6u);
    EXPECT_TRUE(atoms[2].prefix) << "± after a relation is a sign";
    EXPECT_FALSE(atoms[4].prefix) << "- after an operand is an operation";
}

TEST(DocumentOutcome, EachEndIsAValue) {
    using K = Outcome::Kind;
    struct Case {
        std::vector<std::string> answers;
        Outcome outcome;
    };
    // A root comes with its modulus: 6² = 36 = 2*17 + 2, so 6 is a root of 2 mod 17. For 3 and 91,
    // 3^45 is 27 mod 91, and 27² = 729 = 8*91 + 1; a root of 1 other than ±1 shows that 91 is
    // composite.
    const std::vector<Case> rootmod_ends = {
        {{"2", "17"}, {K::root, 6, 17}},
        {{"3", "2"}, {K::root, 1, 2}},
        {{"2", "13"}, {K::no_root}},
        {{"8", "6"}, {K::even}},
        {{"5", "15"}, {K::composite_by_euler}},
        {{"2", "91"}, {K::composite_by_fermat}},
        {{"3", "91"}, {K::composite_by_root_of_one}},
        {{"5", "25"}, {K::wrong_answer}},
        {{"1", "-3"}, {K::negative_exponent}},
        {{"2", "2000000000000000001"}, {K::modulus_too_big}},
        {{"abc", "17"}, {K::run_time_error, 106}},
        {{"5", "0"}, {K::run_time_error, 200}},
        {{"2"}, {K::none}},  // the answers ran out: the display's own end
    };
    for (const Case& c : rootmod_ends) {
        Ran r = rootmod_on(c.answers);
        EXPECT_EQ(r.end.outcome, c.outcome) << "rootmod " << c.answers[0];
        EXPECT_EQ(r.document.outcome, c.outcome) << "the document has it too";
    }
    // 1234 * -5678 = -7006652, and adding 7028 * 997 = 7006916 gives 264: the residue is the one
    // from 0 up, not the negative remainder.
    EXPECT_EQ(mulwalk_on({"2", "1234", "-5678", "997"}).end.outcome, (Outcome{K::residue, 264, 997}));
    // What print mode's callers get: a refused answer, a missing one.
    const ProgramInfo mulwalk{"mulwalk", "D A B M", 4, "", mulwalk::run};
    const document::Format& text = document::formats().front();
    // 10 lies outside 1 ≤ d ≤ 9, so the first answer is already refused. The next call gives three
    // answers where four are needed.
    EXPECT_EQ(run_worked_example(mulwalk, {"10", "1", "1", "1"}, text).outcome.kind, K::refused);
    EXPECT_EQ(run_worked_example(mulwalk, {"2", "1", "1"}, text).outcome.kind, K::missing_answer);
    EXPECT_EQ(run_worked_example(mulwalk, {"2", "1", "1", "7"}, text).outcome, (Outcome{K::residue, 1, 7}));
}

TEST(DocumentTitle, TheAnswersAsReadInValidUtf8QuotedAndCut) {
    EXPECT_EQ(document::title_of("rootmod", {"2", "17"}), "rootmod 2 17");
    // The literal is split because a \x escape takes in every hex digit that follows, and b is
    // one. The byte ff cannot occur in UTF-8, so the replacement character's code stands in for
    // it.
    EXPECT_EQ(document::title_of("rootmod", {"a\xff"
                                             "b"}),
              "rootmod a<U+FFFD>b")
        << "no UTF-8";
    EXPECT_EQ(document::title_of("rootmod", {"1\u202e2"}), "rootmod 1<U+202E>2") << "bidi";
    EXPECT_EQ(document::title_of("rootmod", {"1\x1b"
                                             "2\x7f"}),
              "rootmod 1<U+001B>2<U+007F>")
        << "controls";
    const std::string long_answer(70, '7');
    // The cut is at 64 characters of an answer: 70 sevens leave 64 and an ellipsis, while exactly
    // 64, on the next line, stay whole.
    EXPECT_EQ(document::title_of("rootmod", {long_answer}), "rootmod " + std::string(64, '7') + "…");
    EXPECT_EQ(document::title_of("rootmod", {std::string(64, '7')}), "rootmod " + std::string(64, '7'));
    // In a run: the lines read, as the screen echoed them (an escape
    // sequence typed is a key, not text).
    const ProgramInfo rootmod{"rootmod", "A P", 2, "", rootmod::run};
    // ESC [ A arrives as one cursor key and adds no text, so the 1 and the 2 around it are read as
    // 12.
    WorkedExample made = run_worked_example(rootmod, {"1\x1b[A2", "17"}, *document::format_named("markdown"));
    EXPECT_TRUE(made.text.starts_with("# rootmod 12 17\n")) << made.text.substr(0, 40);
}

// Keys given in advance, every pause answered at once; at the first key of
// each answer and at each pause it notes what the builder says then.
class Watching final : public Display {
public:
    // The builder is only referred to, so it must be made before this display and outlive it.
    Watching(std::string keys, Builder& builder) : keys_(std::move(keys)), builder_(builder) {}

    struct Seen {
        Builder::Waiting waiting;
        // Section index and block index into the builder's document.
        std::vector<std::pair<std::size_t, std::size_t>> blocks;  // handed out since the one before
    };
    std::vector<Seen> seen;

    void row_changed(int, int, int, const unsigned char*, bool) override {}
    void scrolled() override {}
    void cleared() override {}
    void bell() override {}
    void cursor(int, int) override {}
    int read_key(KeyFor purpose, int) override {
        // One entry for each wait, not for each key. It is noted before the key is handed over, so
        // it shows the state in which the program waits. Taking the blocks also uses them up,
        // which is why each entry holds only those new since the last.
        if (purpose == KeyFor::pause || starting_line_)
            seen.push_back({builder_.waiting(), builder_.take_new_blocks()});
        // A pause takes nothing from keys_, so the tests list the keys of the answers alone.
        if (purpose == KeyFor::pause) return ' ';
        starting_line_ = false;
        // A program that asks for more than the test foresaw ends with code 2 here, instead of
        // reading past the keys.
        if (next_ == keys_.size()) throw ProgramEnd{2, {}, "no more keys"};
        const char key = keys_[next_++];
        if (key == '\r') starting_line_ = true;
        // Through unsigned char, so that a byte from 0x80 up does not come out as a negative key.
        return static_cast<unsigned char>(key);
    }
    bool break_typed() override { return false; }
    void close(const std::string&) override {}

private:
    std::string keys_;
    std::size_t next_ = 0;
    // True from the start, so that the very first question is noted as well.
    bool starting_line_ = true;
    Builder& builder_;
};

TEST(DocumentLive, HandsOutTheBlocksAsTheRunGoesAndSaysWhatItWaitsFor) {
    Builder builder("rootmod");
    Watching keys("23\b\r17\r", builder);  // a Backspace: a = 2
    ASSERT_EQ(run_on(keys, builder, rootmod::run).code, 0);

    // Two questions and no pause: a pause would have added an entry.
    ASSERT_EQ(keys.seen.size(), 2u);
    EXPECT_EQ(keys.seen[0].waiting.what, Builder::Waiting::For::question);
    EXPECT_EQ(keys.seen[0].waiting.prompt, "Enter a = ") << "as the screen shows it";
    EXPECT_TRUE(keys.seen[0].blocks.empty()) << "nothing is complete before the first answer";
    EXPECT_EQ(keys.seen[1].waiting.prompt, "Enter p = ");
    ASSERT_EQ(keys.seen[1].blocks.size(), 1u);
    const document::Document& d = builder.document();
    // The pair was noted in the middle of the run and is looked up after its end, so it must still
    // point to the same block once the document has grown.
    const auto& [section, block] = keys.seen[1].blocks[0];
    EXPECT_EQ(std::get<document::Question>(d.sections[section].blocks[block]).answer, "2") << "as read";

    EXPECT_TRUE(builder.finished());
    EXPECT_EQ(builder.waiting().what, Builder::Waiting::For::nothing);
    EXPECT_EQ(d.title, "rootmod 2 17");
    ASSERT_NE(builder.take_new_problem(), nullptr) << "the problem, stated once";
    EXPECT_EQ(builder.take_new_problem(), nullptr);
    // The 1 is the block handed out at the second question; the rest are those completed since
    // then. The sum is held against section 0 alone, as this run never begins another.
    std::size_t handed = 1 + builder.take_new_blocks().size();
    EXPECT_EQ(handed, d.sections[0].blocks.size()) << "every block, once";
    EXPECT_TRUE(builder.take_new_blocks().empty());
}

TEST(DocumentLive, APauseIsAWaitAndAClearANewSection) {
    Builder builder("mulwalk");
    Watching keys("1\r5\r7\r3\r", builder);
    ASSERT_EQ(run_on(keys, builder, mulwalk::run).code, 0);
    int pauses = 0;
    std::size_t last_section = 0;
    for (const Watching::Seen& s : keys.seen) {
        if (s.waiting.what == Builder::Waiting::For::pause) ++pauses;
        // Ends as the section of the last block handed out at a wait. Blocks completed after the
        // last wait are not in seen and do not count.
        for (const auto& [section, block] : s.blocks) last_section = section;
    }
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(keys.seen[0].waiting.hint, "1 ≤ d ≤ 9");
    EXPECT_EQ(last_section, 1u) << "the screen cleared after d: the second section";
    std::string text = document::render(*document::format_named("markdown"), builder.document(), {});
    EXPECT_EQ(text.find("Press any key"), std::string::npos) << "no pause line";
}

TEST(WorkedExample, ABodyGoesBetweenTheOpeningAndClosingOfItsFormat) {
    const ProgramInfo rootmod{"rootmod", "A P", 2, "", rootmod::run};
    for (const document::Format& format : document::formats()) {
        WorkedExample whole = run_worked_example(rootmod, {"2", "17"}, format);
        WorkedExample body = run_worked_example(rootmod, {"2", "17"}, format, document::Part::body);
        ASSERT_EQ(whole.status, 0);
        ASSERT_EQ(body.status, 0);
        // A caller may put several bodies between one opening and one closing, so the three parts
        // must join to the whole sheet. Blank lines at the very end are dropped before the
        // comparison.
        std::string wrapped = sheet_opening(format, "rootmod 2 17") + body.text + sheet_closing(format);
        while (wrapped.ends_with("\n\n")) wrapped.pop_back();
        EXPECT_EQ(whole.text, wrapped) << format.name;
        // A format without a renderer is left out of the title check.
        if (format.renderer) {
            EXPECT_EQ(body.text.find("rootmod 2 17"), std::string::npos) << "no title in the body";
        }
    }
    // The headings of a body from the level asked for.
    const document::Format& markdown = *document::format_named("markdown");
    // Level 4 gives four # signs. The line break in front of them makes sure that the heading is
    // not a deeper one that merely contains them.
    EXPECT_NE(run_worked_example(rootmod, {"2", "17"}, markdown, document::Part::body, 4)
                  .text.find("\n#### Conclusion\n"),
              std::string::npos);
    EXPECT_EQ(run_worked_example(rootmod, {"abc", "17"}, markdown).status, 106);
    WorkedExample missing = run_worked_example(rootmod, {"2"}, *document::format_named("latex"));
    // With an answer missing there is no partial sheet: the text stays empty and only the error
    // says what happened.
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.text.empty());
    EXPECT_FALSE(missing.error.empty());
    // An unknown name gives a null pointer, so a name that comes from outside must be checked
    // before the result is dereferenced, as the tests do with known names.
    EXPECT_EQ(document::format_named("pdf"), nullptr);
    // The order counts as well: the outcome test takes the first format as text.
    EXPECT_EQ(document::format_names(), "text, markdown, html, latex");
}

}  // namespace
