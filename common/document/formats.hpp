// The one table of print mode's formats: its rows give --format's names,
// the usage text, the unknown-format error, the tests' list and the page's
// choices. The text format is its row with the screens (print mode's text,
// byte for byte); every other renders the run's document. A new format is
// one renderer file and one row.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/document/document.hpp"
#include "common/document/render.hpp"
#include "common/document/sheet.hpp"

namespace document {

struct Format {
    std::string_view name;         // as --format takes it
    std::string_view description;  // what it is, in a few words
    // The renderer writing into `out` with headings from `level` on; null
    // for the text format, which is the screens.
    std::unique_ptr<Renderer> (*renderer)(std::string& out, int level);
    // The renderer of a sheet (common/document/sheet.hpp) writing into `out`;
    // the text format's writes each solution's screens.
    std::unique_ptr<SheetRenderer> (*sheet_renderer)(std::string& out);
};

// Every format, text first.
std::span<const Format> formats();
// The format of that name, or null.
const Format* format_named(std::string_view name);
// Their names, "text, markdown, html, latex".
std::string format_names();

// A run in `format`: its document, or for text its screens as they are. A
// whole document ends with one line end.
std::string render(const Format& format, const Document& document, std::string_view screens,
                   Part part = Part::whole, int level = 2);

// A sheet in `format`, whole, ending with one line end.
std::string render(const Format& format, const Sheet& sheet);

}  // namespace document
