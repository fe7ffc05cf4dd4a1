// The process on POSIX: the locale's character set, the program's name and
// standard output.
#include "common/platform/process.hpp"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>

namespace process {
namespace {

bool names_utf8(const char* name) {
    std::string lower;
    for (const char* c = name; *c != '\0'; ++c)
        lower += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c + 32 : *c);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

bool locale_is_utf8() {
    // Only asked, not kept: the programs run in the "C" locale throughout.
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    std::string before = was ? was : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* set = nl_langinfo(CODESET);
        utf8 = set != nullptr && names_utf8(set);
    } else {
        // Named but not installed (common in containers): judged by its name.
        for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(variable);
            if (value != nullptr && *value != '\0') {
                utf8 = names_utf8(value);
                break;
            }
        }
    }
    std::setlocale(LC_CTYPE, before.c_str());
    return utf8;
}

// glibc names it as a variable; the BSDs and macOS through getprogname().
#if defined(__GLIBC__)
std::string program_name() { return program_invocation_short_name; }
#else
std::string program_name() { return getprogname(); }
#endif

// /dev/tty is a device of its own, so ask whether standard output is our
// controlling terminal: only that one answers for its foreground group.
// (Not tcgetsid: qemu-user answers TIOCGSID wrongly.)
bool output_is_terminal() { return isatty(1) && tcgetpgrp(1) != -1; }

void write_output(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

}  // namespace process
