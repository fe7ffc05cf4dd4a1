/*
 * Stands between the code that derives values and an optional asker held in one file-wide pointer.
 * Each value goes to the asker first and, through write_derived, to the screen afterwards; with no
 * asker set, only the writing remains. The text functions later fill a Derived's templates from
 * its numbers.
 */
#include "common/numbers/derived.hpp"

#include "common/numbers/number_text.hpp"

namespace {

Asker* current_asker = nullptr;

void ask(Work value, Work also, std::string_view prompt, std::string_view rule,
         std::initializer_list<Work> numbers) {
    // The Derived only views the caller's texts and number list, so an asker must copy whatever it
    // keeps after ask returns.
    current_asker->ask({value, prompt, rule, {numbers.begin(), numbers.size()}, also});
}

}  // namespace

void set_asker(Asker* asker) { current_asker = asker; }

void write_derived(Work value, std::string_view prompt, std::string_view rule,
                   std::initializer_list<Work> numbers, int width) {
    if (current_asker != nullptr) ask(value, value, prompt, rule, numbers);
    write_whole(value, width);
}

void check_derived(Work value, std::string_view prompt, std::string_view rule,
                   std::initializer_list<Work> numbers) {
    if (current_asker != nullptr) ask(value, value, prompt, rule, numbers);
}

void check_derived(Work value, Work also, std::string_view prompt, std::string_view rule,
                   std::initializer_list<Work> numbers) {
    if (current_asker != nullptr) ask(value, also, prompt, rule, numbers);
}

namespace {

// `text` with each {} replaced by the next of `numbers` from `next` on.
std::string filled(std::string_view text, std::span<const Work> numbers, std::size_t& next) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Once the numbers run out, a remaining {} is copied as it stands.
        if (text.compare(at, 2, "{}") == 0 && next < numbers.size()) {
            out += whole_to_text(numbers[next++]);
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

}  // namespace

std::string prompt_text(const Derived& value) {
    std::size_t next = 0;
    return filled(value.prompt, value.numbers, next);
}

std::string rule_text(const Derived& value) {
    std::size_t next = 0;
    // Run only to move next past the prompt's numbers: with one {} in the prompt, the rule starts
    // at numbers[1].
    filled(value.prompt, value.numbers, next);
    return filled(value.rule, value.numbers, next);
}
