#include "common/numbers/number_text.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "common/console/console.hpp"
#include "common/ends/program_end.hpp"

std::string whole_to_text(Work v) {
    Work magnitude = v.negative() ? -v : v;
    std::string digits;
    if (magnitude < Work(1000000000000000000LL)) {
        digits = std::to_string(Whole(magnitude).value());
    } else {
        // Nineteen digits are shown to eighteen significant ones: the tenth
        // stored (nearest, ties to even), then a zero.
        Whole tenth = magnitude / 10;
        digits = std::to_string(tenth.value()) + "0";
    }
    return v.negative() ? "-" + digits : digits;
}

void write_whole(Work v, int width) {
    std::string text = whole_to_text(v);
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
    mark(MarkKind::value_begin);
    write_text(text);
    mark(MarkKind::value_end);
}

namespace {

// Only the first 64 characters of a token count.
constexpr std::size_t token_limit = 64;
// The largest exponent a number may carry, of either sign; beyond it a token
// is not a number, not even 0e4999. It sits just past the largest exponent
// that can still give a finite value other than zero: finite values end near
// 10^4932, and with an exponent above 4990 no mantissa that fits beside it in
// 64 characters is small enough. Saturating at it keeps the exponent an int.
constexpr int exponent_limit = 4998;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The value of a number token, or nothing when the token is not one.
std::optional<Work> parse_number(std::string_view token) {
    std::size_t i = 0;
    bool minus = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) minus = token[i++] == '-';

    Work acc = 0;
    int mantissa_chars = 0;
    int after_point = 0;
    bool point = false;
    for (; i < token.size(); ++i) {
        char c = token[i];
        if (is_digit(c)) {
            acc = acc * 10 + (c - '0');
            if (point) ++after_point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ++mantissa_chars;
    }
    if (mantissa_chars == 0) return std::nullopt;

    int exponent = 0;
    if (i < token.size() && (token[i] == 'E' || token[i] == 'e')) {
        ++i;
        bool exponent_minus = false;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) exponent_minus = token[i++] == '-';
        int base = 10;
        if (i < token.size() && token[i] == '$') {
            base = 16;
            ++i;
        }
        int digits = 0;
        for (; i < token.size(); ++i, ++digits) {
            int digit = base == 16 ? hex_value(token[i]) : (is_digit(token[i]) ? token[i] - '0' : -1);
            if (digit < 0) break;
            // Saturate: any value past the limit is refused anyway.
            if (exponent <= exponent_limit) exponent = exponent * base + digit;
        }
        if (digits == 0) return std::nullopt;
        if (exponent > exponent_limit) return std::nullopt;
        if (exponent_minus) exponent = -exponent;
    }
    if (i != token.size()) return std::nullopt;

    std::optional<Work> value = scale_by_power_of_ten(acc, exponent - after_point);
    if (value && minus) value = -*value;
    return value;
}

}  // namespace

std::optional<Work> number_in(std::string_view line, bool* blank) {
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at])) ++at;
    if (blank != nullptr) *blank = at == line.size();
    if (at == line.size()) return std::nullopt;
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end])) ++end;
    std::string_view token = line.substr(at, end - at);
    if (token.size() > token_limit) token = token.substr(0, token_limit);
    return parse_number(token);
}

Work read_number() {
    std::string line = read_line();
    bool blank = false;
    std::optional<Work> value = number_in(line, &blank);
    // An empty line is no answer: read the next one.
    while (blank) value = number_in(line = read_line(), &blank);
    if (!value) run_time_error(106, __builtin_return_address(0));
    // The rest of the line, its line end included, is discarded with `line`.
    return *value;
}
