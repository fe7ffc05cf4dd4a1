// Placeholder until the number texts land.
#include "number_text.hpp"

#include <stdexcept>

void write_whole(Work, int) {}
std::string whole_to_text(Work) { return {}; }
Work read_number() { throw std::logic_error("number_text: not built yet"); }
