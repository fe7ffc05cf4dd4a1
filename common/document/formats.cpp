/*
 * Keeps one constant row per output format and answers lookups, name lists and rendering from
 * those rows. Both render functions follow one path: the row's function pointer makes a renderer
 * bound to a local string, the generic render overload drives it over the document or sheet, and
 * the filled string is returned. Runs in a row without a run renderer take a shortcut and come
 * back as the screens passed in.
 */
#include "common/document/formats.hpp"

namespace document {

// Each renderer's file gives its row's maker.
std::unique_ptr<Renderer> markdown_renderer(std::string& out, int level);
std::unique_ptr<Renderer> html_renderer(std::string& out, int level);
std::unique_ptr<Renderer> latex_renderer(std::string& out, int level);
std::unique_ptr<SheetRenderer> text_sheet_renderer(std::string& out);
std::unique_ptr<SheetRenderer> markdown_sheet_renderer(std::string& out);
std::unique_ptr<SheetRenderer> html_sheet_renderer(std::string& out);
std::unique_ptr<SheetRenderer> latex_sheet_renderer(std::string& out);

namespace {

// Row order is the order of formats() and format_names(). Only the run renderer may be null: the
// sheet's maker is called unchecked, so each row needs one.
const Format table[] = {
    {"text", "the screens as text, byte for byte", nullptr, text_sheet_renderer},
    {"markdown", "GitHub Flavored Markdown with $...$ mathematics", markdown_renderer,
     markdown_sheet_renderer},
    {"html", "one standalone HTML5 file with MathML", html_renderer, html_sheet_renderer},
    {"latex", "a standalone LaTeX document for pdflatex", latex_renderer, latex_sheet_renderer},
};

}  // namespace

std::span<const Format> formats() { return table; }

// The match is exact, so "HTML" gives null.
const Format* format_named(std::string_view name) {
    for (const Format& format : table)
        if (format.name == name) return &format;
    return nullptr;
}

std::string format_names() {
    std::string names;
    for (const Format& format : table) names += (names.empty() ? "" : ", ") + std::string(format.name);
    return names;
}

std::string render(const Format& format, const Document& document, std::string_view screens, Part part,
                   int level) {
    if (format.renderer == nullptr)
        return part == Part::whole || part == Part::body ? std::string(screens) : std::string();
    std::string out;
    out.reserve(screens.size() * 4);
    std::unique_ptr<Renderer> renderer = format.renderer(out, level);
    render(document, *renderer, part);
    // Only a whole document is trimmed, "x\n\n\n" to "x\n"; a part keeps its trailing blank lines.
    if (part == Part::whole)
        while (out.size() > 1 && out.ends_with("\n\n")) out.pop_back();  // one line end at the end
    return out;
}

std::string render(const Format& format, const Sheet& sheet) {
    std::string out;
    std::unique_ptr<SheetRenderer> renderer = format.sheet_renderer(out);
    render(sheet, *renderer);
    while (out.size() > 1 && out.ends_with("\n\n")) out.pop_back();  // one line end at the end
    return out;
}

}  // namespace document
