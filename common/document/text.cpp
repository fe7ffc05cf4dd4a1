// The text format's sheets: plain text in lines of at most 80 columns (as
// the locale shows them), each worked solution the run's screens as print
// mode writes them, and a line holding only a form feed (a new sheet of
// paper for a printer) between the parts and nowhere else.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/console/cp437.hpp"
#include "common/document/sheet.hpp"

namespace document {

namespace {

constexpr std::size_t width = 78;     // of the sheet's own lines, a margin within the 80
constexpr char formula_blank = '\1';  // a blank that breaks no line while the formula fits

// The columns the text takes as the locale shows it: a character each, or
// the width of its ASCII stand-in.
std::size_t columns_of(std::string_view text) {
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = next_utf8(text, at);
        const int code = c == not_a_character ? -1 : unicode_to_cp437(c);
        columns += !utf8_output() && code > 0
                       ? static_cast<std::size_t>(cell_columns(static_cast<unsigned char>(code)))
                       : 1;
    }
    return columns;
}

// Where a word too long for a line may break, at most `room` columns in:
// before its (mod p) or after a relation, else after its last formula
// blank, else after a comma, an ampersand or a slash (a link), else
// anywhere; 0 where nothing of it fits.
std::size_t break_in(std::string_view word, std::size_t room) {
    std::size_t fits = 0;  // bytes of the word within `room` columns
    for (std::size_t at = 0, columns = 0; at < word.size() && columns < room;) {
        next_utf8(word, at);
        ++columns;
        fits = at;
    }
    if (fits == word.size()) return fits;
    const std::string_view head = word.substr(0, fits + 1);
    // A formula best before its (mod p) or after a relation, as a textbook
    // breaks one.
    for (std::string_view mark :
         {std::string_view("\1(mod"), std::string_view("≡\1"), std::string_view("=\1")}) {
        const std::size_t at = head.rfind(mark);
        if (at != std::string_view::npos && at > 0) return at + mark.find('\1') + 1;
    }
    for (std::string_view marks : {std::string_view("\1"), std::string_view(",&/?")}) {
        const std::size_t mark = word.substr(0, fits).find_last_of(marks);
        if (mark != std::string_view::npos && mark > 0) return mark + 1;
    }
    return fits;
}

// `first` and the words of `text` in lines of at most `width` columns, the
// lines after the first begun by `indent`; a formula stays on one line
// where it fits on one.
std::string wrapped(std::string_view first, std::string_view text, std::string_view indent) {
    std::string out, line(first);
    std::size_t columns = columns_of(first);
    bool fresh = true;  // nothing but the label on the line yet
    auto end_line = [&] {
        while (!line.empty() && (line.back() == ' ' || line.back() == formula_blank)) line.pop_back();
        out += line + "\n";
        line = indent;
        columns = columns_of(indent);
        fresh = true;
    };
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        if (!fresh && columns + 1 + columns_of(word) > width) end_line();
        while (columns + (fresh ? 0 : 1) + columns_of(word) > width) {
            // Longer than a line: as much of it as fits, the rest on the next.
            std::size_t room = width - columns - (fresh ? 0 : 1);
            std::size_t cut = break_in(word, room);
            if (cut == 0) {
                end_line();
                continue;
            }
            if (!fresh) line += ' ';
            line += word.substr(0, cut);
            word.remove_prefix(cut);
            end_line();
        }
        if (!fresh) {
            line += ' ';
            ++columns;
        }
        line += word;
        columns += columns_of(word);
        fresh = false;
    }
    if (!fresh || line != indent) end_line();
    for (char& c : out)
        if (c == formula_blank) c = ' ';
    return out;
}

class TextSheet final : public SheetRenderer {
public:
    explicit TextSheet(std::string& out) : out_(out) {}

    void sheet_opening(std::string_view title) override { out_ += wrapped("", title, "") + "\n"; }
    void sheet_closing() override {}
    void sheet_block(const Paragraph& paragraph) override {
        for (const Line& line : paragraph.lines) out_ += wrapped("", plain_text(line, formula_blank), "");
        out_ += "\n";
    }
    void sheet_block(const Heading& heading) override { out_ += wrapped("", heading.text, "") + "\n"; }
    void sheet_block(const NameLine&) override {
        out_ += "Name: " + std::string(44, '_') + "  Date: " + std::string(18, '_') + "\n\n";
    }
    void sheet_block(const PageBreak&) override { out_ += "\f\n"; }
    void sheet_block(const Provenance& provenance) override {
        out_ += "Seed " + provenance.seed + ", made again by\n";
        // The command as the shell takes it again: broken between its words,
        // each line but the last ending with a backslash.
        std::string line = "  ";
        bool first = true;  // of its line
        for (const std::string& word : provenance.command) {
            if (!first && columns_of(line) + 1 + columns_of(word) + 2 > width) {
                out_ += line + " \\\n";
                line = "    ";
                first = true;
            }
            if (!first) line += ' ';
            first = false;
            // A word longer than a line (a page's address) goes on in pieces:
            // the shell joins the line after a backslash to it (unindented,
            // a blank would part the word), a quote closed before the
            // backslash and opened again after it.
            bool quoted = false, escaped = false;
            for (std::size_t at = 0; at < word.size();) {
                const std::size_t from = at;
                next_utf8(word, at);
                const std::string_view c = std::string_view(word).substr(from, at - from);
                if (columns_of(line) + 3 > width && !escaped) {
                    out_ += line + (quoted ? "'\\\n'" : "\\\n");
                    line.clear();
                }
                line += c;
                const bool after_backslash = escaped;
                escaped = !quoted && !after_backslash && c == "\\";
                if (!after_backslash && c == "'") quoted = !quoted;
            }
        }
        out_ += line + "\n\n";
    }
    void sheet_block(const Items& items) override {
        for (std::size_t i = 0; i < items.items.size(); ++i) {
            const Item& item = items.items[i];
            const std::string label = std::to_string(i + 1) + ". ";
            const std::string indent(label.size(), ' ');
            for (std::size_t l = 0; l < item.lines.size(); ++l)
                out_ += wrapped(l == 0 ? label : indent, plain_text(item.lines[l], formula_blank), indent);
            if (item.lines.empty()) out_ += label + "\n";
            reference(item.reference, indent);
            out_ += "\n";
        }
    }
    void sheet_block(const Solution& solution) override {
        const std::string label = std::to_string(solution.number) + ". ";
        const std::string indent(label.size(), ' ');
        out_ += wrapped(label, solution.reference.command, indent);
        if (!solution.reference.link.empty()) out_ += wrapped(indent, solution.reference.link, indent);
        out_ += "\n";
        // The screens as print mode writes them, but a clear of the screen,
        // a form feed there, is only an empty line here.
        std::string_view screens = solution.screens;
        for (std::size_t at = 0; at < screens.size();) {
            std::size_t end = screens.find('\n', at);
            if (end == std::string_view::npos) end = screens.size();
            const std::string_view row = screens.substr(at, end - at);
            out_ += row == "\f" ? std::string_view() : row;
            out_ += '\n';
            at = end + 1;
        }
        out_ += "\n";
    }

private:
    std::string& out_;

    void reference(const Reference& reference, const std::string& indent) {
        if (!reference.command.empty()) out_ += wrapped(indent, reference.command, indent);
        if (!reference.link.empty()) out_ += wrapped(indent, reference.link, indent);
    }
};

}  // namespace

std::unique_ptr<SheetRenderer> text_sheet_renderer(std::string& out) {
    return std::make_unique<TextSheet>(out);
}

}  // namespace document
