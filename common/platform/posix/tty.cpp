// The terminal on POSIX: /dev/tty in raw mode, poll for the key wait, and
// signals turned into events that the terminal display takes in when it can.
#include "common/platform/tty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>

namespace tty {
namespace {

const int flag_signals[] = {SIGWINCH, SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGTSTP, SIGCONT};
const int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the POSIX terminal layer knows, from open() to close().
struct Posix {
    int fd = -1;             // /dev/tty, -1 while closed
    termios saved{};         // the settings open() found, put back by close() and suspend()
    termios raw{};           // ours
    char crash_bytes[64]{};  // what on_crash writes before putting the settings back
    std::size_t crash_length = 0;
    // One flag for each Event, set by the handler, cleared by take_events().
    volatile std::sig_atomic_t interrupted = 0, resized = 0, stopped = 0, resumed = 0;
    volatile std::sig_atomic_t ending = 0;  // the signal that ends the program, 0 while none
    // The actions found at open(), put back by close().
    struct sigaction old_flag_actions[std::size(flag_signals)]{};
    struct sigaction old_crash_actions[std::size(crash_signals)]{};
};

Posix state;

void on_signal(int sig) {
    switch (sig) {
    case SIGWINCH: state.resized = 1; break;
    case SIGINT: state.interrupted = 1; break;
    case SIGTSTP: state.stopped = 1; break;
    case SIGCONT:
        state.resumed = 1;
        state.resized = 1;
        break;
    default: state.ending = sig;
    }
}

// Only async-signal-safe calls: the terminal is put back, and the default
// action finishes the job.
void on_crash(int sig) {
    if (state.fd >= 0) {
        ssize_t ignored = ::write(state.fd, state.crash_bytes, state.crash_length);
        (void)ignored;
        tcsetattr(state.fd, TCSANOW, &state.saved);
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
        sigaction(flag_signals[i], &use, &state.old_flag_actions[i]);
    }
    sa.sa_handler = on_crash;
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (std::size_t i = 0; i < std::size(crash_signals); ++i)
        sigaction(crash_signals[i], &sa, &state.old_crash_actions[i]);
}

void restore_handlers() {
    for (std::size_t i = 0; i < std::size(flag_signals); ++i)
        sigaction(flag_signals[i], &state.old_flag_actions[i], nullptr);
    for (std::size_t i = 0; i < std::size(crash_signals); ++i)
        sigaction(crash_signals[i], &state.old_crash_actions[i], nullptr);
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
    state.fd = f;
    state.saved = found;
    state.crash_length = std::min(on_crash.size(), sizeof state.crash_bytes);
    std::memcpy(state.crash_bytes, on_crash.data(), state.crash_length);
    for (volatile std::sig_atomic_t* flag :
         {&state.interrupted, &state.resized, &state.stopped, &state.resumed})
        *flag = 0;
    state.ending = 0;
    install_handlers();

    state.raw = found;
    state.raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    state.raw.c_oflag &= ~OPOST;
    state.raw.c_cflag = (state.raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
    state.raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    state.raw.c_cc[VMIN] = 1;
    state.raw.c_cc[VTIME] = 0;
    tcsetattr(state.fd, TCSADRAIN, &state.raw);
    return true;
}

void close() {
    if (state.fd < 0) return;
    tcsetattr(state.fd, TCSADRAIN, &state.saved);
    restore_handlers();
    ::close(state.fd);
    state.fd = -1;
}

bool size(int& columns, int& rows) {
    winsize ws{};
    if (state.fd < 0 || ioctl(state.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    columns = ws.ws_col, rows = ws.ws_row;
    return true;
}

bool write(std::string_view bytes) { return state.fd >= 0 && write_all(state.fd, bytes); }

std::size_t read(char* buffer, std::size_t capacity, int timeout_ms) {
    if (state.fd < 0) return 0;
    pollfd p{state.fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return 0;
    ssize_t n = ::read(state.fd, buffer, capacity);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    state.ending = SIGHUP;  // end of file or an error: the terminal hung up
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
    take(state.interrupted, interrupt);
    take(state.resized, resize);
    take(state.stopped, stop);
    take(state.resumed, resume);
    return taken;
}

int end_code() { return state.ending ? 128 + state.ending : 0; }

void suspend() {
    if (state.fd < 0) return;
    // The shell may have taken the terminal already (a stop sent to the whole
    // job): restore it all the same instead of stopping on SIGTTOU unrestored.
    struct sigaction ignore {
    }, ttou{};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, &ttou);
    tcsetattr(state.fd, TCSADRAIN, &state.saved);
    sigaction(SIGTTOU, &ttou, nullptr);
    // Stop as the default action would; the handler comes back on continuing.
    struct sigaction stop {
    }, ours{};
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
    // Continued: state.raw mode again (the settings to restore at the end stay
    // those found at the start).
    tcsetattr(state.fd, TCSADRAIN, &state.raw);
}

}  // namespace tty
