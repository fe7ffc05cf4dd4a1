// The values a run derives, named where the programs write them: the small
// vocabulary a tutor (common/tutor/) asks by. A program writes each value it
// derives (not the numbers typed in) the first time through write_derived,
// with the value's name as the screen gives it and the rule that gives it,
// its numbers the run's own; a value it checks without writing it (Euler's
// criterion of the non-residue it found) through check_derived. Without a
// tutor write_derived is write_whole and check_derived nothing: the screens
// are the same byte for byte.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "common/numbers/work.hpp"

struct Derived {
    Work value;
    // The question, as write_prose takes it: the name as the screen gives
    // it, its relation and a blank, $ around the formula ("$k =$ ",
    // "${}^((p-1)/2) ≡$ ").
    std::string_view prompt;
    // The hint: prose with formulas between $ signs ("$k$ counts the
    // factors 2 of $p - 1 = {}$"). Each {} of the prompt, then of the rule,
    // is one of `numbers` in turn.
    std::string_view rule;
    std::span<const Work> numbers;
    // A second answer that is right too (-1 where p - 1 is the value), or
    // the value itself.
    Work also;
};

// What asks for the values: a tutor, told each before it is written.
class Asker {
public:
    virtual ~Asker() = default;
    virtual void ask(const Derived& value) = 0;
};

// The asker of this run, or none (null): the runner's caller sets it.
void set_asker(Asker* asker);

// Asks for `value` (with a tutor), then writes it as write_whole does.
void write_derived(Work value, std::string_view prompt, std::string_view rule,
                   std::initializer_list<Work> numbers = {}, int width = 1);
// Asks for `value` (with a tutor); writes nothing. `also` is right too.
void check_derived(Work value, std::string_view prompt, std::string_view rule,
                   std::initializer_list<Work> numbers = {});
void check_derived(Work value, Work also, std::string_view prompt, std::string_view rule,
                   std::initializer_list<Work> numbers = {});

// The prompt and the rule with their numbers in place, each as
// write_whole writes it.
std::string prompt_text(const Derived& value);
std::string rule_text(const Derived& value);
