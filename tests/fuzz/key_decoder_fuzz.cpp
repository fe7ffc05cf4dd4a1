// libFuzzer target: the terminal's key decoder on raw bytes and their timing.
//
// The input is a series of takes, each one control byte and its bytes: the
// high four bits are the time since the previous take in tens of
// milliseconds (0 to 150, so the 40 ms wait is met, missed and passed), the
// low four the number of bytes that follow (0: a look that found nothing).
//
// Beside running without a crash or undefined behaviour (build with the
// sanitizers), the decoder must give only key codes (characters, named keys
// whose scan codes fit a byte, suspend requests), and the same keys and
// reports whatever pieces the bytes come in between two moments the wait
// passed: a second decoder, given the bytes
// of each such stretch in one take, must agree. Each input runs four times:
// for a terminal that sends UTF-8 and for one of an 8-bit set (raw C1
// controls), with no answer to a cursor query awaited and with two.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/console/keys.hpp"
#include "common/displays/terminal/key_decoder.hpp"

namespace {

using Time = KeyDecoder::Clock::time_point;

struct Out {
    std::vector<int> keys;
    std::vector<std::pair<int, int>> reports;  // in order, taken at the end of each stretch
};

void take_keys(KeyDecoder& decoder, Out& out) {
    while (decoder.has_key()) out.keys.push_back(decoder.next_key());
}

void take_reports(KeyDecoder& decoder, Out& out) {
    while (auto report = decoder.take_report()) out.reports.emplace_back(report->row, report->column);
}

void check_codes(const std::vector<int>& keys) {
    for (int code : keys) {
        const bool character = code >= 1 && code <= 255;
        const bool named = code >= key::named && key::scan_code(code) <= 255;
        if (!character && !named && code != KeyDecoder::suspend) std::abort();
    }
}

}  // namespace

namespace {

// The input once, for a terminal that sends UTF-8 or bytes of an 8-bit set,
// `awaited` answers to cursor queries awaited.
void run(const std::uint8_t* data, std::size_t size, bool utf8, int awaited) {
    KeyDecoder pieces(utf8), whole(utf8);
    for (int k = 0; k < awaited; ++k) pieces.expect_report(), whole.expect_report();
    Out by_pieces, at_once;
    Time now{}, last_bytes{};
    std::string stretch;  // the bytes since the wait last passed
    // The wait has passed since the bytes at `last_bytes`: the stretch ends.
    auto end_stretch = [&] {
        take_reports(pieces, by_pieces);
        whole.take(stretch, last_bytes);
        whole.take({}, last_bytes + KeyDecoder::wait);
        take_keys(whole, at_once);
        take_reports(whole, at_once);
        stretch.clear();
    };
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t control = data[i++];
        now += std::chrono::milliseconds(10 * (control >> 4));
        std::size_t length = std::min<std::size_t>(control & 0x0f, size - i);
        std::string_view bytes(reinterpret_cast<const char*>(data + i), length);
        i += length;
        pieces.take(bytes, now);
        take_keys(pieces, by_pieces);
        if (!bytes.empty()) {
            stretch.append(bytes);
            last_bytes = now;
            if (auto due = pieces.deadline(); due && *due != now + KeyDecoder::wait) std::abort();
        } else if (now - last_bytes >= KeyDecoder::wait) {
            if (pieces.deadline()) std::abort();  // the wait has passed: nothing waits on
            if (!stretch.empty()) end_stretch();
        }
    }
    // The end: one last look once the wait has passed.
    pieces.take({}, std::max(now, last_bytes + KeyDecoder::wait));
    take_keys(pieces, by_pieces);
    if (pieces.deadline()) std::abort();
    if (!stretch.empty()) end_stretch();
    check_codes(by_pieces.keys);
    if (by_pieces.keys != at_once.keys || by_pieces.reports != at_once.reports) std::abort();
    // Only the answers awaited are reports.
    if (pieces.reports() > awaited || pieces.reports() + pieces.awaited() != awaited) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int awaited : {0, 2}) {
        run(data, size, true, awaited);
        run(data, size, false, awaited);
    }
    return 0;
}
