// libFuzzer target: the first byte picks a program (bit 0) and whether a
// tutor asks for its values (bit 1, --try's dialogue); the rest are its
// keys. Every run must end through a ProgramEnd with a known exit code,
// without a crash or undefined behaviour (build with the sanitizers).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/tutor/tutor.hpp"
#include "mulwalk/walkthrough.hpp"
#include "rootmod/rootmod.hpp"
#include "tests/support/scripted.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string keys(reinterpret_cast<const char*>(data + 1), size - 1);
    void (*body)() = (data[0] & 1) != 0 ? rootmod::run : mulwalk::run;
    tutor::Dialogue tutor;
    int code =
        (data[0] & 2) != 0 ? run_scripted([&] { tutor::run(tutor, body); }, keys) : run_scripted(body, keys);
    switch (code) {
    case -1:   // the keys ran out
    case 0:    // a normal end or a stop
    case 106:  // text that is not a number
    case 200:  // a division by zero
    case 207:  // a value no Whole holds
    case 255:  // Ctrl-Break
        return 0;
    default: std::abort();
    }
}
