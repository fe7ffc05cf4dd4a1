/*
 * Drives a Renderer through a document in a fixed order, writing only the pieces that `part` asks
 * for. std::visit sends each block to the `block` overload for its type.
 */
#include "common/document/render.hpp"

#include <variant>

namespace document {

void render(const Block& block, Renderer& renderer) {
    std::visit([&renderer](const auto& b) { renderer.block(b); }, block);
}

void render(const Document& document, Renderer& renderer, Part part) {
    if (part == Part::whole || part == Part::opening) renderer.opening(document.title);
    if (part == Part::whole || part == Part::body) {
        if (!document.problem.lines.empty()) renderer.problem(document.problem);
        bool first = true;
        for (const Section& section : document.sections) {
            // Skipped before `first` is cleared, so the first section with blocks still gets
            // `first` as true.
            if (section.blocks.empty()) continue;
            renderer.section_begin(first);
            for (const Block& block : section.blocks) render(block, renderer);
            renderer.section_end();
            first = false;
        }
    }
    if (part == Part::whole || part == Part::closing) renderer.closing();
}

}  // namespace document
