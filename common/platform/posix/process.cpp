// The process on POSIX: the locale's character set, the program's name,
// where its code lies, standard output and standard error.
#include "common/platform/process.hpp"

#if defined(__APPLE__)
#include <dlfcn.h>
#else
#include <link.h>
#endif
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
#include <string_view>

#include "common/platform/posix/default_action.hpp"

namespace process {
namespace {

bool names_utf8(const char* name) {
    std::string lower;
    for (const char* c = name; *c != '\0'; ++c)
        lower += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c + 32 : *c);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

// The name setlocale would take the character set's locale from: the first
// of LC_ALL, LC_CTYPE and LANG that is set and not empty; "" for none, which
// is the C locale.
const char* locale_name() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return "";
}

bool names_c_locale(std::string_view name) { return name.empty() || name == "C" || name == "POSIX"; }

}  // namespace

bool locale_is_utf8() {
    // Most environments name a UTF-8 locale or the C locale outright, and
    // the answer is then in the name, as setlocale and nl_langinfo would
    // give it (UTF-8 for every name that says so, installed or not, C.UTF-8
    // included; ASCII for C and POSIX): a short run is spared their round
    // trip through the locale archive and the converters' cache.
    const char* name = locale_name();
    if (names_utf8(name)) return true;
    if (names_c_locale(name)) return false;
    // Only asked, not kept: the programs run in the "C" locale throughout.
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    std::string before = was ? was : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* set = nl_langinfo(CODESET);
        utf8 = set != nullptr && names_utf8(set);
    } else {
        // Named but not installed (common in containers): judged by its name.
        utf8 = names_utf8(name);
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

#if defined(__APPLE__)
// Where the executable's image starts in memory: the base dladdr gives, as
// atos takes it. Without it, the start of this function stands in, a fixed
// anchor within the program's code.
std::uintptr_t image_base(const void* where) {
    Dl_info info{};
    if (dladdr(where, &info) != 0 && info.dli_fbase != nullptr)
        return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    return reinterpret_cast<std::uintptr_t>(&image_base);
}
#else
// Where the executable's image stands in memory: the load bias of the ELF
// object one of whose segments holds `where`, which addr2line's addresses
// are relative to (0 for an executable linked at a fixed address). Found by
// dl_iterate_phdr, which knows the program also when it is linked
// statically, as a static PIE, where dladdr knows no object. Without it, the
// start of this function stands in, a fixed anchor within the program's code.
struct ObjectSearch {
    std::uintptr_t address;
    std::uintptr_t bias;
    bool found;
};

int holds_address(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<ObjectSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const auto& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (search.address >= start && search.address - start < segment.p_memsz) {
            search.bias = info->dlpi_addr;
            search.found = true;
            return 1;
        }
    }
    return 0;
}

std::uintptr_t image_base(const void* where) {
    ObjectSearch search{reinterpret_cast<std::uintptr_t>(where), 0, false};
    dl_iterate_phdr(holds_address, &search);
    return search.found ? search.bias : reinterpret_cast<std::uintptr_t>(&image_base);
}
#endif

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
