// What every format's renderer shares, as cmark's renderers share theirs:
// one output buffer with the format's one escaper, and one walk over the
// tree that calls the renderer for each node. A renderer is a class with a
// method for each kind of node (all pure here), so one that misses a kind
// does not compile; the atoms of a formula are a switch over their kinds,
// which the document library builds with -Werror=switch.
//
// The renderers: markdown.cpp, html.cpp, latex.cpp; the table of formats
// that names them is formats.cpp.
#pragma once

#include <string>
#include <string_view>

#include "common/document/document.hpp"

namespace document {

// The output: text appended to one buffer, raw (the format's own markup) or
// through the format's escaper (text of the run: prose, titles, answers).
class Output {
public:
    using Escape = void (*)(std::string& out, std::string_view text);
    Output(std::string& buffer, Escape escape) : buffer_(buffer), escape_(escape) {}

    Output& raw(std::string_view text) {
        buffer_ += text;
        return *this;
    }
    Output& raw(char c) {
        buffer_ += c;
        return *this;
    }
    Output& text(std::string_view text) {
        escape_(buffer_, text);
        return *this;
    }
    std::string& buffer() { return buffer_; }

private:
    std::string& buffer_;
    Escape escape_;
};

// Which part of a document to write: all of it, a standalone file; its body
// alone (the problem and the sections), for a sheet that holds several; or
// the opening or closing of a standalone file, around such bodies.
enum class Part { whole, body, opening, closing };

class Renderer {
public:
    // `level`: the level of the headings within the body (the title is 1).
    Renderer(Output out, int level) : out(out), level(level) {}
    virtual ~Renderer() = default;

    virtual void opening(std::string_view title) = 0;
    virtual void closing() = 0;
    virtual void problem(const Paragraph& problem) = 0;
    // `first`: no section was written before this one.
    virtual void section_begin(bool first) = 0;
    virtual void section_end() = 0;
    virtual void block(const Question& question) = 0;
    virtual void block(const Paragraph& paragraph) = 0;
    virtual void block(const Steps& steps) = 0;
    virtual void block(const Passes& passes) = 0;
    virtual void block(const Conclusion& conclusion) = 0;
    virtual void block(const Verdicts& verdicts) = 0;

protected:
    Output out;
    const int level;
};

// Walks `document` and has `renderer` write the part asked for.
void render(const Document& document, Renderer& renderer, Part part);
void render(const Block& block, Renderer& renderer);

}  // namespace document
