// The HTML format's blocks one at a time, for a page that shows a run's
// document as it goes (web/session.cpp): each as the whole document holds it.
#pragma once

#include <string>
#include <string_view>

#include "common/document/document.hpp"

namespace document {

std::string html_block(const Block& block);
std::string html_problem(const Paragraph& problem);

// Text as HTML shows it: & and < as their entities (the format's escaper,
// for text content; a value in quotes would need its quote escaped too).
std::string html_escaped(std::string_view text);

}  // namespace document
