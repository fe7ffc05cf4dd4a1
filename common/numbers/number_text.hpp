// The text forms of whole numbers: writing them on the screen and reading
// them from the keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/numbers/whole.hpp"

// Writes the number text of v at the cursor, right-aligned in a field of
// `width` characters; a longer text is written whole, so the usual width 1
// writes just the text. The text is "-" for a negative value, then the
// digits; a value of 19 digits is shown to 18 significant digits (|v|/10
// rounded, ties to even, then "0").
void write_whole(Work v, int width = 1);

// The same text as write_whole(v).
std::string whole_to_text(Work v);

// The number a typed line holds, as read_number reads it: its first token
// (up to a blank, at most 64 characters counting), or nothing when that is
// not a number. `blank` (when given) is set when the line holds no token.
std::optional<Work> number_in(std::string_view line, bool* blank = nullptr);

// Reads one number from the keyboard line (passing over blanks, control
// characters and empty lines), returns it as a working value not yet stored,
// and discards the rest of that line. Text that is not a number is run-time
// error 106.
Work read_number();
