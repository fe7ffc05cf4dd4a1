#include "common/program/sheet.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/console/cp437.hpp"
#include "common/document/builder.hpp"
#include "common/document/formats.hpp"
#include "common/document/sheet.hpp"
#include "common/program/command_line.hpp"
#include "common/program/worked_example.hpp"

namespace {

// A value given on the command line as a message names it: no byte of it
// acts on the terminal.
std::string shown(std::string_view value) { return quoted_text(value, utf8_output()); }

// A whole number from the command line within [low, high], or none.
std::optional<std::uint64_t> whole_in(std::string_view text, std::uint64_t low, std::uint64_t high) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value < low || value > high) return std::nullopt;
    return value;
}

// The sheet's options as given, --name=VALUE or --name VALUE, each once.
struct SheetOptions {
    std::optional<std::string_view> sheet, digits, seed, kinds, order, part, title, page_url, format;
    std::string error;  // the first misuse, if any
};

// The options, in the order the command that makes a sheet again names
// them; `own`: the sheet's own, which ask for a sheet (--format is print
// mode's too). A new option is a row here and its reading in make_sheet.
struct SheetOption {
    std::string_view name;
    std::optional<std::string_view> SheetOptions::*value;
    bool own;
};
constexpr std::array<SheetOption, 9> sheet_options = {{
    {"--sheet", &SheetOptions::sheet, true},
    {"--digits", &SheetOptions::digits, true},
    {"--seed", &SheetOptions::seed, true},
    {"--kinds", &SheetOptions::kinds, true},
    {"--order", &SheetOptions::order, true},
    {"--part", &SheetOptions::part, true},
    {"--title", &SheetOptions::title, true},
    {"--page-url", &SheetOptions::page_url, true},
    {"--format", &SheetOptions::format, false},
}};

const SheetOption* sheet_option(std::string_view name) {
    for (const SheetOption& option : sheet_options)
        if (option.name == name) return &option;
    return nullptr;
}

SheetOptions read_options(int argc, char** argv) {
    SheetOptions options;
    for (int i = 1; i < argc && options.error.empty(); ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg.substr(0, arg.find('='));
        const SheetOption* option = sheet_option(name);
        if (option == nullptr) {
            options.error = "a sheet takes no other arguments: " + shown(arg);
            continue;
        }
        std::optional<std::string_view>& slot = options.*(option->value);
        if (slot.has_value()) {
            options.error = std::string(name) + " given twice";
        } else if (name.size() < arg.size()) {
            slot = arg.substr(name.size() + 1);
        } else if (i + 1 < argc) {
            slot = std::string_view(argv[++i]);
        } else {
            options.error = std::string(name) + " needs a value";
        }
    }
    if (options.error.empty() && !options.sheet) options.error = "the options of a sheet go with --sheet=N";
    return options;
}

// The sizes --digits gives: D, or A-B with A <= B, within [low, high].
std::optional<std::pair<int, int>> digits_in(std::string_view text, int low, int high) {
    std::size_t dash = text.find('-');
    auto one = [&](std::string_view part) {
        return whole_in(part, static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high));
    };
    std::optional<std::uint64_t> first = one(text.substr(0, dash));
    std::optional<std::uint64_t> last = dash == std::string_view::npos ? first : one(text.substr(dash + 1));
    if (!first || !last || *first > *last) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(*first), static_cast<int>(*last));
}

// The kinds --kinds names, as bits of the maker's table, or none when a name
// is not there.
std::optional<std::uint32_t> kinds_in(std::string_view text, std::span<const ExerciseKind> kinds) {
    std::uint32_t chosen = 0;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find(',', at), text.size());
        std::string_view name = text.substr(at, end - at);
        std::size_t found = 0;
        while (found < kinds.size() && kinds[found].name != name) ++found;
        if (found == kinds.size()) return std::nullopt;
        chosen |= std::uint32_t{1} << found;
        at = end + 1;
    }
    return chosen;
}

std::string joined(const std::vector<std::string>& answers, std::string_view between) {
    std::string text;
    for (const std::string& answer : answers) text += (text.empty() ? "" : std::string(between)) + answer;
    return text;
}

// The parts of a sheet, as --part names them.
enum class Parts { problems, key, solutions, all };
constexpr std::array<std::pair<std::string_view, Parts>, 4> part_names = {{
    {"problems", Parts::problems},
    {"key", Parts::key},
    {"solutions", Parts::solutions},
    {"all", Parts::all},
}};

// The characters of a title shown, and of a page address taken.
constexpr int title_bound = 200;
constexpr std::size_t address_bound = 2000;

// Whether `url` is an absolute address a sheet can put before its links in
// every format as it stands: a scheme, then only the characters RFC 3986
// lets a URL hold (no blank, quote, angle bracket, brace or backslash, which
// each format would have to escape, and which a URL holds percent-encoded).
bool absolute_address(std::string_view url) {
    if (url.empty() || url.size() > address_bound) return false;
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == url.size()) return false;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < colon; ++i)
        if (!letter(url[i]) &&
            (i == 0 || (!digit(url[i]) && url[i] != '+' && url[i] != '-' && url[i] != '.')))
            return false;
    for (char c : url)
        if (!letter(c) && !digit(c) &&
            std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) == std::string_view::npos)
            return false;
    return true;
}

// The link of a run on `answers`: after the page's address when one is
// given (its own query kept, any fragment after the link's), else relative.
std::string link_of(std::string_view program, const std::vector<std::string>& answers,
                    std::string_view page) {
    const std::string query = "program=" + std::string(program) + "&answers=" + joined(answers, ",");
    const std::size_t hash = page.find('#');
    const std::string_view base = page.substr(0, hash),
                           fragment = hash == std::string_view::npos ? "" : page.substr(hash);
    if (base.empty()) return "?" + query + std::string(fragment);
    const char between = base.find('?') == std::string_view::npos   ? '?'
                         : base.back() == '?' || base.back() == '&' ? '\0'
                                                                    : '&';
    return std::string(base) + (between != '\0' ? std::string(1, between) : std::string()) + query +
           std::string(fragment);
}

// A word of the command that makes the sheet again as the shell reads it:
// as it is when it holds only characters the shell leaves alone, else
// between single quotes (one inside as '\'').
std::string shell_word(std::string_view word) {
    bool plain = !word.empty();
    for (char c : word)
        plain = plain && (std::string_view("@%+=:,./-_").find(c) != std::string_view::npos ||
                          (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    if (plain) return std::string(word);
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

document::Line line_of(std::string_view text) {
    document::Line line;
    document::append_pieces(text, line);
    return line;
}

document::Paragraph paragraph_of(std::string_view text) { return document::Paragraph{{line_of(text)}}; }

}  // namespace

bool asks_for_sheet(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") return false;
        const SheetOption* option = sheet_option(arg.substr(0, arg.find('=')));
        if (option != nullptr && option->own) return true;
    }
    return false;
}

std::string sheet_usage(const ProgramInfo& program) {
    return "       " + std::string(program.name) +
           " --sheet=N [--digits=D|A-B] [--kinds=LIST]\n"
           "               [--order=graded|shuffled] [--part=problems|key|solutions|all]\n"
           "               [--title=TEXT] [--page-url=URL] [--seed=S] [--format=NAME]\n";
}

SheetResult make_sheet(const ProgramInfo& program, const SheetMaker& maker, int argc, char** argv,
                       std::uint64_t drawn_seed) {
    std::string name(program.name);
    auto misuse = [&](const std::string& why) {
        return SheetResult{2, "", name + ": " + why + "\n", "", false};
    };
    SheetOptions options = read_options(argc, argv);
    if (!options.error.empty()) return misuse(options.error);

    std::optional<std::uint64_t> count = whole_in(*options.sheet, min_sheet, max_sheet);
    if (!count)
        return misuse("--sheet takes the number of exercises, " + std::to_string(min_sheet) + " to " +
                      std::to_string(max_sheet) + ", not " + shown(*options.sheet));
    Request request;
    request.count = static_cast<int>(*count);
    request.low_digits = request.high_digits = maker.default_digits;
    if (options.digits) {
        std::optional<std::pair<int, int>> digits =
            digits_in(*options.digits, maker.min_digits, maker.max_digits);
        const bool range = options.digits->find('-') != std::string_view::npos;
        if (!digits)
            return misuse("--digits takes " + std::string(maker.digits) + ", " +
                          std::to_string(maker.min_digits) + " to " + std::to_string(maker.max_digits) +
                          (range ? ", or a range of them A-B" : "") + ", not " + shown(*options.digits));
        std::tie(request.low_digits, request.high_digits) = *digits;
    }
    if (options.kinds) {
        std::optional<std::uint32_t> kinds = kinds_in(*options.kinds, maker.kinds);
        if (!kinds) {
            std::string names;
            for (const ExerciseKind& kind : maker.kinds)
                names += (names.empty() ? "" : ", ") + std::string(kind.name);
            return misuse("--kinds takes a list of the kinds " + names + " (between commas), not " +
                          shown(*options.kinds));
        }
        request.kinds = *kinds;
    }
    const bool shuffled = options.order == "shuffled";
    if (options.order && !shuffled && options.order != "graded")
        return misuse("--order takes graded (from easiest to hardest) or shuffled, not " +
                      shown(*options.order));
    Parts parts = Parts::all;
    if (options.part) {
        const auto* named = std::find_if(part_names.begin(), part_names.end(),
                                         [&](const auto& row) { return row.first == *options.part; });
        if (named == part_names.end())
            return misuse("--part takes problems, key, solutions or all (the three in turn), not " +
                          shown(*options.part));
        parts = named->second;
    }
    const std::string page = std::string(options.page_url.value_or(""));
    if (options.page_url && !absolute_address(page))
        return misuse("--page-url takes the page's absolute address (https://...), up to " +
                      std::to_string(address_bound) +
                      " characters a URL may hold (no blank, quote, <, >, braces or backslash), not " +
                      shown(*options.page_url));
    // A drawn seed is kept short, to be read off the sheet and typed again.
    std::optional<std::uint64_t> seed = drawn_seed % 1000000000;
    if (options.seed) {
        seed = whole_in(*options.seed, 0, UINT64_MAX);
        if (!seed)
            return misuse("--seed takes a whole number, 0 to " + std::to_string(UINT64_MAX) + ", not " +
                          shown(*options.seed));
    }
    std::string_view format_name = options.format.value_or("text");
    const document::Format* format = document::format_named(format_name);
    if (!format)
        return misuse("unknown format " + shown(format_name) + " (the formats: " + document::format_names() +
                      ")");
    const bool text = format->renderer == nullptr;

    // Each exercise is run once: the chooser checks how its run ended, and
    // the sheet takes the run of each exercise kept (its problem in words,
    // its worked example; for the text format its screens too).
    std::vector<RecordedRun> runs;
    auto run = [&](const std::vector<std::string>& answers) {
        RecordedRun ran = run_recorded(program, {answers.begin(), answers.end()}, text);
        Run checked{ran.document.outcome, runs.size()};
        runs.push_back(std::move(ran));
        return checked;
    };
    Draws draws(*seed);
    std::vector<Exercise> exercises = maker.choose(draws, request, run);
    Draws order = Draws(*seed).part(UINT64_MAX);
    put_in_order(exercises, shuffled, order);

    // The command that makes the sheet again names every option given, and
    // the sheet's size and seed always.
    std::string digits = std::to_string(request.low_digits);
    if (request.high_digits != request.low_digits) digits += "-" + std::to_string(request.high_digits);
    const std::string title =
        options.title ? document::shown_title(*options.title, title_bound) : std::string();
    std::vector<std::string> again = {name};
    for (const SheetOption& option : sheet_options) {
        std::optional<std::string_view> value = options.*(option.value);
        std::string given = option.value == &SheetOptions::sheet    ? std::to_string(request.count)
                            : option.value == &SheetOptions::digits ? digits
                            : option.value == &SheetOptions::seed   ? std::to_string(*seed)
                            : option.value == &SheetOptions::title  ? title
                            : value                                 ? std::string(*value)
                                                                    : std::string();
        if (value || !given.empty()) again.push_back(std::string(option.name) + "=" + shell_word(given));
    }

    // The sheet: its title, then the parts asked for, a new page between
    // them; the seed and the command that makes it again head the first
    // part after the problems, which must not give the answers away.
    const std::string described = std::string(maker.title) + ": " + std::to_string(exercises.size()) +
                                  (exercises.size() == 1 ? " exercise, " : " exercises, ") +
                                  maker.sizes(request.low_digits, request.high_digits);
    document::Sheet sheet;
    sheet.title = options.title ? title : described;
    if (options.title) sheet.blocks.emplace_back(paragraph_of(described));
    const bool problems = parts == Parts::problems || parts == Parts::all;
    const bool key = parts == Parts::key || parts == Parts::all;
    const bool solutions = parts == Parts::solutions || parts == Parts::all;
    auto reference = [&](const Exercise& e) {
        return document::Reference{name + " " + joined(e.answers, " "), link_of(name, e.answers, page)};
    };
    bool earlier = false, provenance = false;  // a part was written before; the seed was
    auto next_part = [&](std::string_view heading) {
        if (earlier) sheet.blocks.emplace_back(document::PageBreak{});
        sheet.blocks.emplace_back(document::Heading{std::string(heading)});
        if (!provenance) sheet.blocks.emplace_back(document::Provenance{std::to_string(*seed), again});
        earlier = provenance = true;
    };
    if (problems) {
        sheet.blocks.emplace_back(document::NameLine{});
        sheet.blocks.emplace_back(paragraph_of(maker.instructions));
        document::Items items;
        for (const Exercise& e : exercises)
            items.items.push_back({runs[e.run.id].document.problem.lines, {}});
        sheet.blocks.emplace_back(std::move(items));
        earlier = true;
    }
    if (key) {
        next_part("Answer key");
        document::Items items;
        for (const Exercise& e : exercises) {
            document::Item item{{line_of(maker.key(e.answers, runs[e.run.id].document.outcome))},
                                reference(e)};
            if (!e.note.empty()) item.lines.push_back(line_of(e.note));
            items.items.push_back(std::move(item));
        }
        sheet.blocks.emplace_back(std::move(items));
    }
    if (solutions) {
        next_part("Worked solutions");
        for (std::size_t i = 0; i < exercises.size(); ++i) {
            RecordedRun& ran = runs[exercises[i].run.id];
            sheet.blocks.emplace_back(document::Solution{static_cast<int>(i + 1), reference(exercises[i]),
                                                         std::move(ran.document), std::move(ran.screens)});
        }
    }
    SheetResult made{0, document::render(*format, sheet), "", "", text};
    if (parts == Parts::problems && !options.seed) {
        std::vector<std::string> key_again = again;
        key_again.push_back("--part=key");
        std::erase(key_again, "--part=problems");
        made.note = name + ": the key to these problems: " + joined(key_again, " ");
    }
    return made;
}
