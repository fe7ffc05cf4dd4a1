// TeX, as the Markdown and LaTeX formats share it: a formula as TeX
// mathematics (amsmath), and LaTeX's escaper for text, which the text
// within a formula goes through too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/document/document.hpp"
#include "common/document/render.hpp"

namespace document {

// The atoms as TeX mathematics, without the $ around them.
void tex_atoms(const std::vector<Atom>& atoms, std::string& out);

// A formula between $ signs, and a line of prose and formulas: the prose
// through the output's escaper, each formula between $ signs.
void tex_formula(Output& out, const Formula& formula);
void tex_line(Output& out, const Line& line);

// Text as pdflatex sets it with the base packages (OT1 fonts) and as it was
// typed, in roman and typewriter type alike: the specials and the glyphs
// that OT1 lacks or turns into ligatures or curly quotes (' " ` < > | _ ^ ~
// \ { }) from the typewriter font by their codes, -- broken apart, the
// accented letters by accents, the screen's glyphs as mathematics, any
// other character as [U+XXXX].
void latex_escape(std::string& out, std::string_view text);

}  // namespace document
