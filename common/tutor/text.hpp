// What both tutors say and how they set it out (common/tutor/tutor.hpp):
// shared by the dialogue's (dialogue.cpp) and print mode's judge (judge.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/numbers/derived.hpp"

namespace tutor {

// An answer as a verdict repeats it: what was typed, without the blanks
// around it, each control character (which a mark's fields use) as '?'.
std::string as_typed(std::string_view text);
// Text in rows of at most `width` characters, broken at blanks (a word
// longer than a row is cut; "(mod p)" is one word).
std::vector<std::string> rows_of(std::string_view text, std::size_t width);
// An answer to a value's question, as both tutors read it: nothing typed,
// no number, a number that is not whole, the value (or its other right
// form), or another whole number.
enum class Answer { blank, not_a_number, not_whole, right, wrong };
Answer read_answer(std::string_view text, const Derived& value);
// "It is $V$.", what is said of a value given away.
std::string it_is(std::string_view value);

}  // namespace tutor
