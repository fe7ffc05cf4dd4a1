// The process on POSIX: the locale's character set, the program's name,
// where its code lies, standard output and standard error.
#include "common/platform/process.hpp"

#include <dlfcn.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>

#include "common/platform/posix/default_action.hpp"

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

namespace {

// Where the executable's image starts in memory. dladdr gives the base the
// loader chose on ELF and Mach-O alike; without it, the start of this
// function stands in, a fixed anchor within the program's code.
std::uintptr_t image_base(const void* where) {
    Dl_info info{};
    if (dladdr(where, &info) != 0 && info.dli_fbase != nullptr)
        return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return reinterpret_cast<std::uintptr_t>(&image_base);
}

}  // namespace

std::uintptr_t code_offset(const void* return_address) {
    return reinterpret_cast<std::uintptr_t>(return_address) - 1 - image_base(return_address);
}

std::uint64_t random_seed() {
    try {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
        return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    }
}

// /dev/tty is a device of its own, so ask whether standard output is our
// controlling terminal: only that one answers for its foreground group.
// (Not tcgetsid: qemu-user answers TIOCGSID wrongly.)
bool output_is_terminal() { return isatty(1) && tcgetpgrp(1) != -1; }

namespace {

bool output_written = false;

// Waits until the descriptor takes bytes again: one left non-blocking by
// whoever opened it.
void wait_writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, -1);
}

int write_all(int fd, std::string_view text) {
    // A reader that has gone is an answer (EPIPE), not a signal that ends
    // the program in the middle of its writes.
    struct sigaction ignore {
    }, was{};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &was);
    int error = 0;
    std::size_t done = 0;
    while (done < text.size() && error == 0) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0)
            error = EIO;  // nothing taken and no reason given: it would never end
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            wait_writable(fd);
        else if (errno != EINTR)
            error = errno;
    }
    sigaction(SIGPIPE, &was, nullptr);
    return error;
}

}  // namespace

int write_output(std::string_view text) {
    output_written = output_written || !text.empty();
    return write_all(1, text);
}

int write_error(std::string_view text) { return write_all(2, text); }

int close_output() {
    if (!output_written) return 0;
    output_written = false;
    // Linux and the BSDs release the descriptor even when close fails
    // (EINTR included): never close it twice.
    if (::close(1) != 0 && errno != EINTR) return errno;
    return 0;
}

void end_by_broken_pipe() {
    posix::raise_by_default(SIGPIPE);
    std::_Exit(128 + SIGPIPE);  // not reached
}

}  // namespace process
