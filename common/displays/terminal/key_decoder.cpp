// The sequences decoded are listed in key_decoder.hpp.
#include "common/displays/terminal/key_decoder.hpp"

#include <algorithm>
#include <iterator>

#include "common/console/cp437.hpp"
#include "common/console/keys.hpp"

void KeyDecoder::take(std::string_view bytes, Clock::time_point now) {
    if (bytes.empty()) {
        if (!in_.empty() && now - last_ >= wait) decode(true);
        return;
    }
    in_.append(bytes);
    last_ = now;
    decode(false);
}

std::optional<KeyDecoder::Clock::time_point> KeyDecoder::deadline() const {
    if (in_.empty()) return std::nullopt;
    return last_ + wait;
}

void KeyDecoder::push(int code) {
    keys_.push_back(code);
    breaks_ += code == key::ctrl_break;
    suspends_ += code == suspend;
}

int KeyDecoder::next_key() {
    int code = keys_.front();
    keys_.pop_front();
    breaks_ -= code == key::ctrl_break;
    suspends_ -= code == suspend;
    return code;
}

bool KeyDecoder::holds(int code) const {
    if (code == key::ctrl_break) return breaks_ > 0;
    if (code == suspend) return suspends_ > 0;
    return std::find(keys_.begin(), keys_.end(), code) != keys_.end();
}

bool KeyDecoder::take_suspend() {
    if (suspends_ == 0) return false;
    keys_.erase(std::remove(keys_.begin(), keys_.end(), suspend), keys_.end());
    suspends_ = 0;
    return true;
}

std::optional<KeyDecoder::CursorReport> KeyDecoder::take_report() {
    if (reports_.empty()) return std::nullopt;
    CursorReport report = reports_.front();
    reports_.pop_front();
    return report;
}

void KeyDecoder::clear() {
    keys_.clear();
    breaks_ = suspends_ = 0;
    in_.clear();
}

// CSI parameters final: cursor and editing keys, function keys, and the
// cursor position reports awaited, which are not keys. Modifiers are ignored.
void KeyDecoder::csi(std::string_view params, char final) {
    int n[2] = {0, 0};
    int count = 0;
    for (char c : params) {
        if (c >= '0' && c <= '9' && count < 2) {
            if (n[count] < 100000)
                n[count] = n[count] * 10 + (c - '0');  // no overflow from a flood of digits
        } else if (c == ';') {
            ++count;
        }
    }
    switch (final) {
    case 'A': return push(key::up);
    case 'B': return push(key::down);
    case 'C': return push(key::right);
    case 'D': return push(key::left);
    case 'H': return push(key::home);
    case 'F': return push(key::end);
    case 'P': return push(key::f1);
    case 'Q': return push(key::f2);
    case 'S': return push(key::f4);
    case 'R':
        if (count >= 1 && awaited_ > 0) {
            reports_.push_back({n[0], n[1]});
            --awaited_;
            ++answered_;
            return;
        }
        return push(key::f3);  // a modified F3 has the form of a report
    case '~': {
        static constexpr int tilde[] = {
            0,         key::home, key::insert, key::del, key::end, key::page_up, key::page_down,  // 0..6
            key::home, key::end,  0,           0,        key::f1,  key::f2,      key::f3,         // 7..13
            key::f4,   key::f5,   0,           key::f6,  key::f7,  key::f8,      key::f9,         // 14..20
            key::f10,  0,         key::f11,    key::f12,                                          // 21..24
        };
        if (n[0] >= 0 && n[0] < static_cast<int>(std::size(tilde)) && tilde[n[0]] != 0) push(tilde[n[0]]);
        return;
    }
    default: return;
    }
}

// Esc and a key in one go is how terminals send Alt with that key: one key
// without a character, so that it ends one pause, not
// two, and line input ignores it. An Alt-modified key that has a sequence of
// its own (Esc before an arrow's) is that key. Esc Esc, and Esc before a
// control key (Ctrl-C above all), stay two keys.
std::size_t KeyDecoder::alt_key(std::size_t i, bool complete) {
    auto next = static_cast<unsigned char>(in_[i + 1]);
    bool with_alt = next >= 0x20 || next == '\r' || next == 127 || next == 8 || next == '\t';
    if (next == 0x1b) {  // Esc Esc, or Esc before a key's own sequence?
        if (i + 2 == in_.size() && !complete) return 0;
        with_alt = i + 2 < in_.size() && (in_[i + 2] == '[' || in_[i + 2] == 'O');
    }
    if (!with_alt) {
        push(key::esc);
        return 1;
    }
    std::size_t before = keys_.size();
    std::size_t used = decode_one(i + 1, complete);
    if (used == 0) return 0;                                    // the key itself is still coming
    if (keys_.size() > before && keys_[before] < key::named) {  // a key with a character
        while (keys_.size() > before) {
            breaks_ -= keys_.back() == key::ctrl_break;
            suspends_ -= keys_.back() == suspend;
            keys_.pop_back();
        }
        push(key::alt_with(next));
    }
    return used + 1;
}

std::size_t KeyDecoder::c1_control(std::size_t i, char& kind) const {
    auto b = static_cast<unsigned char>(in_[i]);
    unsigned char code = 0;
    std::size_t length = 0;
    if (!utf8_ && b >= 0x80 && b <= 0x9f) {
        code = b, length = 1;
    } else if (utf8_ && b == 0xc2 && i + 1 < in_.size()) {
        auto next = static_cast<unsigned char>(in_[i + 1]);
        if (next >= 0x80 && next <= 0x9f) code = next, length = 2;
    }
    kind = static_cast<char>(code - 0x40);  // the 7-bit form's byte after Esc
    return length;
}

namespace {

// What follows Esc (or stands for Esc and it in C1) to start a string:
// OSC, DCS, APC, PM, SOS.
bool starts_string(char kind) {
    return kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X';
}

}  // namespace

// CSI (ESC [ or C1 CSI; its parameters from in[start]): the Linux console's
// function keys, an X10 mouse report (CSI M and three bytes of its own), or
// a CSI sequence: parameter and intermediate bytes, then a final byte.
std::size_t KeyDecoder::csi_sequence(std::size_t i, std::size_t start, bool complete) {
    const std::string& in = in_;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    std::size_t left = in.size() - i;
    if (start < in.size() && in[start] == '[') {  // the Linux console's F1..F5
        if (start + 1 == in.size()) return complete ? left : 0;
        if (byte(start + 1) >= 'A' && byte(start + 1) <= 'E') push(key::f1 + byte(start + 1) - 'A');
        return start - i + 2;
    }
    std::size_t j = start;
    while (j < in.size() && byte(j) >= 0x20 && byte(j) <= 0x3f) ++j;
    if (j == in.size()) return complete ? left : 0;
    if (byte(j) < 0x40 || byte(j) > 0x7e) return j - i;  // broken: drop its start
    if (in[j] == 'M' && j == start) {                    // a mouse report: nothing
        if (in.size() - start < 4) return complete ? left : 0;
        return start - i + 4;
    }
    csi(std::string_view(in).substr(start, j - start), in[j]);
    return j - i + 1;
}

// SS3 (ESC O or C1 SS3), parameters, and a final byte: keys in application mode.
std::size_t KeyDecoder::ss3_sequence(std::size_t i, std::size_t start, bool complete) {
    const std::string& in = in_;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    std::size_t j = start;
    while (j < in.size() && byte(j) >= 0x20 && byte(j) <= 0x3f) ++j;
    if (j == in.size()) return complete ? in.size() - i : 0;
    if (byte(j) < 0x40 || byte(j) > 0x7e) return j - i;  // broken: drop its start
    static constexpr std::string_view finals = "ABCDHFPQRS";
    static constexpr int scan[] = {key::up,  key::down, key::right, key::left, key::home,
                                   key::end, key::f1,   key::f2,    key::f3,   key::f4};
    std::size_t k = finals.find(in[j]);
    if (k != std::string_view::npos) push(scan[k]);
    return j - i + 1;
}

// OSC, DCS, APC, PM, SOS (ESC ] P _ ^ X, or their C1 forms; the string from
// in[start]): a string that a terminal sends (a title, a colour, a status
// report), no key, up to BEL or ST (ESC \, or C1 ST). An Esc or a C1 control
// before anything else ends it too, and starts what follows.
std::size_t KeyDecoder::control_string(std::size_t i, std::size_t start, bool complete) {
    for (std::size_t j = start; j < in_.size(); ++j) {
        if (in_[j] == '\a') return j - i + 1;
        if (in_[j] == '\x1b') {
            if (j + 1 == in_.size()) break;  // ST, or the start of what follows, still to come
            return in_[j + 1] == '\\' ? j - i + 2 : j - i;
        }
        char kind = 0;
        if (std::size_t length = c1_control(j, kind)) return kind == '\\' ? j - i + length : j - i;
        if (utf8_ && static_cast<unsigned char>(in_[j]) == 0xc2 && j + 1 == in_.size()) break;  // C1 ahead?
    }
    return complete ? in_.size() - i : 0;
}

// Decodes one key at in[i]; returns the bytes it takes, 0 when they are the
// start of a longer sequence still to come. `complete`: nothing more is
// coming, so a lone Esc is the Esc key and a cut-off sequence is dropped.
std::size_t KeyDecoder::decode_one(std::size_t i, bool complete) {
    const std::string& in = in_;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    std::size_t left = in.size() - i;
    unsigned char b = byte(i);
    if (b == 0x1b) {
        if (left == 1) {
            if (!complete) return 0;
            push(key::esc);
            return 1;
        }
        const char kind = in[i + 1];
        const bool string = starts_string(kind);
        // The start of a sequence alone, once the wait has passed, was typed:
        // Alt with that key.
        if (left == 2 && complete && (kind == '[' || kind == 'O' || string)) return alt_key(i, complete);
        if (kind == '[') return csi_sequence(i, i + 2, complete);
        if (kind == 'O') return ss3_sequence(i, i + 2, complete);
        if (string) return control_string(i, i + 2, complete);
        return alt_key(i, complete);
    }
    if (b == '\r') {  // CR LF is one Enter: wait a moment for the LF
        if (left == 1 && !complete) return 0;
        push(key::enter);
        return left >= 2 && in[i + 1] == '\n' ? 2 : 1;
    }
    if (b == '\n') {
        push(key::enter);
        return 1;
    }
    if (b == 127 || b == 8) {
        push(key::backspace);
        return 1;
    }
    if (b == key::ctrl_z) {
        push(suspend);
        return 1;
    }
    if (b < 0x80) {
        if (b != 0) push(b);  // NUL (Ctrl-Space) is nothing here
        return 1;
    }
    // A C1 control: as its 7-bit form, a sequence's start or nothing (no
    // typed key is one); never a character.
    char kind = 0;
    if (std::size_t length = c1_control(i, kind)) {
        if (kind == '[') return csi_sequence(i, i + length, complete);
        if (kind == 'O') return ss3_sequence(i, i + length, complete);
        if (starts_string(kind)) return control_string(i, i + length, complete);
        return length;
    }
    if (!utf8_) {  // a character of the locale's own 8-bit set
        push('?');
        return 1;
    }
    // UTF-8: wait for the rest of a character whose start is here.
    std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (left < length && !complete) {
        bool fits = true;
        for (std::size_t k = i + 1; k < in.size(); ++k) fits = fits && (byte(k) & 0xC0) == 0x80;
        if (fits) return 0;
    }
    std::size_t at = i;
    char32_t c = next_utf8(in, at);
    int code = c == not_a_character ? -1 : unicode_to_cp437(c);
    // Glyphs in the control positions would act as control keys: not them.
    push(code >= 32 ? code : '?');
    return at - i;
}

void KeyDecoder::decode(bool complete) {
    std::size_t i = 0;
    while (i < in_.size()) {
        std::size_t used = decode_one(i, complete);
        if (used == 0) break;
        i += used;
    }
    in_.erase(0, i);
}
