// The terminal on POSIX: /dev/tty in raw mode, poll for the key wait, and
// signals turned into events that the terminal display takes in when it can.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "common/tty.hpp"

namespace tty {
namespace {

int fd = -1;
termios saved{};        // the settings open() found, put back by close() and suspend()
termios raw{};          // ours
char crash_bytes[64];   // what on_crash writes
std::size_t crash_length = 0;

// One flag for each Event, set by the handler.
volatile std::sig_atomic_t interrupted = 0, resized = 0, stopped = 0, resumed = 0;
volatile std::sig_atomic_t ending = 0;  // the signal that ends the program, 0 while none

const int flag_signals[] = {SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGCONT};
const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction old_flag_actions[std::size(flag_signals)];
struct sigaction old_crash_actions[std::size(crash_signals)];

void on_signal(int sig) {
    switch (sig) {
    case SIGWINCH: resized = 1; break;
    case SIGINT: interrupted = 1; break;
    case SIGTSTP: stopped = 1; break;
    case SIGCONT:
        resumed = 1;
        resized = 1;
        break;
    default: ending = sig;
    }
}

// Only async-signal-safe calls: the terminal is put back, and the default
// action finishes the job.
void on_crash(int sig) {
    if (fd >= 0) {
        ssize_t ignored = ::write(fd, crash_bytes, crash_length);
        (void)ignored;
        tcsetattr(fd, TCSANOW, &saved);
    }
    raise(sig);  // SA_RESETHAND has put the default action back
}

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_signal;  // no SA_RESTART: a waiting poll returns EINTR
    for (std::size_t i = 0; i < std::size(flag_signals); ++i) {
        struct sigaction use = sa;
        if (flag_signals[i] == SIGPIPE) use.sa_handler = SIG_IGN;
        sigaction(flag_signals[i], &use, &old_flag_actions[i]);
    }
    sa.sa_handler = on_crash;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < std::size(crash_signals); ++i)
        sigaction(crash_signals[i], &sa, &old_crash_actions[i]);
}

void restore_handlers() {
    for (std::size_t i = 0; i < std::size(flag_signals); ++i)
        sigaction(flag_signals[i], &old_flag_actions[i], nullptr);
    for (std::size_t i = 0; i < std::size(crash_signals); ++i)
        sigaction(crash_signals[i], &old_crash_actions[i], nullptr);
}

bool write_all(int to, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(to, data.data() + done, data.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
    }
    return true;
}

}  // namespace

bool open(std::string_view on_crash) {
    int f = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    termios found{};
    if (f < 0 || tcgetattr(f, &found) != 0) {
        if (f >= 0) ::close(f);
        return false;
    }
    fd = f;
    saved = found;
    crash_length = std::min(on_crash.size(), sizeof crash_bytes);
    std::memcpy(crash_bytes, on_crash.data(), crash_length);
    for (volatile std::sig_atomic_t* flag : {&interrupted, &resized, &stopped, &resumed}) *flag = 0;
    ending = 0;
    install_handlers();

    raw = found;
    raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_cflag = (raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSADRAIN, &raw);
    return true;
}

void close() {
    if (fd < 0) return;
    tcsetattr(fd, TCSADRAIN, &saved);
    restore_handlers();
    ::close(fd);
    fd = -1;
}

bool size(int& columns, int& rows) {
    winsize ws{};
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return false;
    columns = ws.ws_col, rows = ws.ws_row;
    return true;
}

bool write(std::string_view bytes) { return fd >= 0 && write_all(fd, bytes); }

std::size_t read(char* buffer, std::size_t capacity, int timeout_ms) {
    if (fd < 0) return 0;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return 0;
    ssize_t n = ::read(fd, buffer, capacity);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    ending = SIGHUP;  // end of file or an error: the terminal hung up
    return 0;
}

unsigned take_events() {
    // A signal after a flag is cleared shows at the next call.
    unsigned taken = 0;
    auto take = [&taken](volatile std::sig_atomic_t& flag, Event event) {
        if (flag == 0) return;
        flag = 0;
        taken |= event;
    };
    take(interrupted, interrupt);
    take(resized, resize);
    take(stopped, stop);
    take(resumed, resume);
    return taken;
}

int end_code() { return ending ? 128 + ending : 0; }

void suspend() {
    if (fd < 0) return;
    tcsetattr(fd, TCSADRAIN, &saved);
    // Stop as the default action would; the handler comes back on continuing.
    struct sigaction stop {}, ours {};
    sigemptyset(&stop.sa_mask);
    stop.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t tstp, before;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, &before);
    raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // Continued: raw mode again (the settings to restore at the end stay
    // those found at the start).
    tcsetattr(fd, TCSADRAIN, &raw);
}

bool locale_is_utf8() {
    // Only asked, not kept: the programs run in the "C" locale throughout.
    const char* was = std::setlocale(LC_CTYPE, nullptr);
    std::string before = was ? was : "C";
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        std::string set = nl_langinfo(CODESET);
        utf8 = set == "UTF-8" || set == "utf8";
    }
    std::setlocale(LC_CTYPE, before.c_str());
    return utf8;
}

std::string program_name() { return program_invocation_short_name; }

// /dev/tty is a device of its own, so compare sessions: the terminal whose
// session is ours.
bool output_is_terminal() { return isatty(1) && tcgetsid(1) == getsid(0); }

void write_output(std::string_view text) { write_all(1, text); }

}  // namespace tty
