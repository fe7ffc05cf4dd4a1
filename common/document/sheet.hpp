// A sheet of exercises as a document: a tree of its own blocks around the
// runs' documents, which every format renders with the same escapers and
// the same mathematics as a run (common/document/formats.hpp).
//
//   Sheet      title, blocks
//   SheetBlock Paragraph | Heading | NameLine | PageBreak | Provenance |
//              Items | Solution
//   Items      a numbered list: each item lines of prose and formulas (a
//              problem, an answer of the key) and the run it names
//   Solution   a worked example under its heading: the run's document, its
//              conclusion a heading below the solution's, and the run's
//              screens for the text format
//
// A new kind of block is one more alternative of SheetBlock; every format's
// sheet renderer then fails to compile until it renders it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/document/document.hpp"
#include "common/document/render.hpp"

namespace document {

// A part's heading, below the title: "Answer key".
struct Heading {
    std::string text;
};

// Where the student writes their name and the date.
struct NameLine {};

// A new page: between the parts of a sheet, never inside one.
struct PageBreak {};

// The seed of the sheet and the command that makes it again, its words
// (each quoted for the shell where it needs it).
struct Provenance {
    std::string seed;
    std::vector<std::string> command;
};

// The run an item or a solution names: its command line and its page link
// (empty where the part names none).
struct Reference {
    std::string command;
    std::string link;
};

struct Item {
    std::vector<Line> lines;
    Reference reference;
};

// A numbered list, from 1.
struct Items {
    std::vector<Item> items;
};

// Exercise `number`'s worked example: its document, and the screens of the
// same run, which the text format writes instead (a clear of the screen
// there is no new page, only an empty line).
struct Solution {
    int number = 0;
    Reference reference;
    Document worked;
    std::string screens;
};

using SheetBlock = std::variant<Paragraph, Heading, NameLine, PageBreak, Provenance, Items, Solution>;

struct Sheet {
    std::string title;
    std::vector<SheetBlock> blocks;
};

// What a format's sheet renderer writes: a method for each kind of block
// (all pure), as the run's Renderer has (common/document/render.hpp). The
// document formats render a Solution's document with their own Renderer.
class SheetRenderer {
public:
    virtual ~SheetRenderer() = default;

    virtual void sheet_opening(std::string_view title) = 0;
    virtual void sheet_closing() = 0;
    virtual void sheet_block(const Paragraph& paragraph) = 0;
    virtual void sheet_block(const Heading& heading) = 0;
    virtual void sheet_block(const NameLine& line) = 0;
    virtual void sheet_block(const PageBreak& page_break) = 0;
    virtual void sheet_block(const Provenance& provenance) = 0;
    virtual void sheet_block(const Items& items) = 0;
    virtual void sheet_block(const Solution& solution) = 0;
};

// Walks `sheet` and has `renderer` write all of it.
void render(const Sheet& sheet, SheetRenderer& renderer);

// The plain text of a line (prose, and each formula as the screens write
// it: x² ≡ 2 (mod 17), 1234*(-5678), 2^16∙1), for the text format and for
// whatever shows a line as text. The blanks inside a formula are
// `formula_blank` (a text sheet keeps a formula on one line where it fits).
std::string plain_text(const Line& line, char formula_blank = ' ');

}  // namespace document
