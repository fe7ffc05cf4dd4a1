// The terminal on POSIX: /dev/tty in raw mode, every wait a poll (for keys,
// and for room when the terminal takes no more output) beside a self-pipe
// that the signal handlers write to, signals turned into events that the
// terminal display takes in when it can, and job control: the terminal is
// touched only while the program's process group is its foreground one.
#include "common/platform/tty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/platform/posix/default_action.hpp"

namespace tty {
namespace {

// What becomes of each signal the program catches.
enum class Handling : unsigned char {
    event,   // a flag for take_events() (or for taking the terminal again)
    end,     // ends the program at its next chance, then by the default action
    crash,   // the terminal put back at once, then the default action
    ignore,  // SIGPIPE: a write to a terminal gone fails instead
};

struct Caught {
    int number;
    Handling handling;
};

// Every signal whose default action ends the program is caught, so that none
// leaves the terminal raw; those ignored when the program started stay so.
const Caught fixed_signals[] = {
    {SIGWINCH, Handling::event}, {SIGINT, Handling::event},   {SIGTSTP, Handling::event},
    {SIGCONT, Handling::event},  {SIGPIPE, Handling::ignore}, {SIGHUP, Handling::end},
    {SIGTERM, Handling::end},    {SIGQUIT, Handling::end},    {SIGUSR1, Handling::end},
    {SIGUSR2, Handling::end},    {SIGALRM, Handling::end},    {SIGVTALRM, Handling::end},
    {SIGPROF, Handling::end},    {SIGXCPU, Handling::end},    {SIGXFSZ, Handling::end},
    {SIGTRAP, Handling::end},    {SIGSYS, Handling::end},
#ifdef SIGPOLL
    {SIGPOLL, Handling::end},
#endif
#ifdef SIGPWR
    {SIGPWR, Handling::end},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Handling::end},
#endif
#ifdef SIGEMT
    {SIGEMT, Handling::end},
#endif
    {SIGSEGV, Handling::crash},  {SIGBUS, Handling::crash},   {SIGFPE, Handling::crash},
    {SIGILL, Handling::crash},   {SIGABRT, Handling::crash},
};

// How long a write waits for a terminal that takes nothing once the program
// is to end, before it gives the output up.
constexpr auto end_grace = std::chrono::milliseconds(50);

// Everything the POSIX terminal layer knows, from open() to close().
struct Posix {
    int fd = -1;                // /dev/tty, non-blocking (every wait is a poll); -1 while closed
    int wake[2] = {-1, -1};     // the self-pipe: each signal caught writes a byte, so no wait misses one
    termios saved{};            // the settings found in the foreground: put back by close(), suspend() and
                                // whenever the program finds itself in the background
    termios raw{};              // ours
    bool raw_on = false;        // ours are in force
    bool stop_ignored = false;  // SIGTSTP was ignored at open(): the program does not suspend
    char last_words[64]{};      // written before the settings are put back after a crash or a give-up
    std::size_t last_words_length = 0;
    // Bytes read while a write waited for room, handed out by the next read().
    char held[4096]{};
    std::size_t held_length = 0;
    // The program is to end: an end signal (`ending`), or a break, which
    // always ends these programs: SIGINT, or Ctrl-C (byte 3) read.
    volatile std::sig_atomic_t break_seen = 0;
    bool grace_started = false;  // a write has waited since the end was known, until grace_end
    std::chrono::steady_clock::time_point grace_end;
    bool gave_up = false;  // output given up at the end: every later write is dropped
    // One flag for each Event, cleared by take_events(); set by the handlers,
    // `resumed` when the terminal is taken again after a continue.
    volatile std::sig_atomic_t interrupted = 0, resized = 0, stopped = 0, resumed = 0;
    volatile std::sig_atomic_t continued = 0;  // SIGCONT since the terminal was taken: take it again first
    volatile std::sig_atomic_t ending = 0;     // the signal that ends the program, 0 while none
    volatile std::sig_atomic_t lost = 0;       // the terminal hung up while hang-ups are ignored
    // The signals caught and the actions found at open(), put back by close().
    struct Installed {
        Caught caught;
        struct sigaction found;
    } installed[std::size(fixed_signals) + 64]{};
    std::size_t installed_count = 0;
    // The signal mask found at open(), put back by close(): those caught are
    // unblocked meanwhile, since a signal blocked by whoever started the
    // program (not ignored) would never reach its handler.
    sigset_t mask_found{};
};

Posix state;

void on_signal(int sig) {
    const int saved_errno = errno;
    switch (sig) {
    case SIGWINCH: state.resized = 1; break;
    case SIGINT:
        state.interrupted = 1;
        state.break_seen = 1;
        break;
    case SIGTSTP: state.stopped = 1; break;
    case SIGCONT:
        state.continued = 1;
        state.resized = 1;
        break;
    default:
        if (state.ending == 0) state.ending = sig;
    }
    char byte = 0;
    ssize_t ignored = ::write(state.wake[1], &byte, 1);  // a full pipe wakes the wait already
    (void)ignored;
    errno = saved_errno;
}

// Only async-signal-safe calls: the terminal is put back (the write cannot
// wait: the descriptor does not block), and the default action finishes the job.
void on_crash(int sig) {
    if (state.fd >= 0) {
        ssize_t ignored = ::write(state.fd, state.last_words, state.last_words_length);
        (void)ignored;
        tcsetattr(state.fd, TCSANOW, &state.saved);
    }
    raise(sig);  // SA_RESETHAND has put the default action back
}

void catch_signal(Caught caught) {
    for (std::size_t i = 0; i < state.installed_count; ++i)
        if (state.installed[i].caught.number == caught.number) return;  // an alias of one caught
    if (state.installed_count == std::size(state.installed)) return;
    struct sigaction found {};
    sigaction(caught.number, nullptr, &found);
    // Ignored by whoever started the program (nohup, a background job of a
    // shell without job control): it stays ignored.
    if (found.sa_handler == SIG_IGN && caught.handling != Handling::crash) {
        if (caught.number == SIGTSTP) state.stop_ignored = true;
        return;
    }
    struct sigaction use {};
    sigemptyset(&use.sa_mask);
    // No SA_RESTART: a call that waits returns EINTR (all waits also watch the self-pipe).
    use.sa_handler = on_signal;
    if (caught.handling == Handling::ignore) use.sa_handler = SIG_IGN;
    if (caught.handling == Handling::crash) {
        use.sa_handler = on_crash;
        use.sa_flags = SA_RESETHAND | SA_NODEFER;
    }
    sigaction(caught.number, &use, nullptr);
    state.installed[state.installed_count++] = {caught, found};
}

void install_handlers() {
    state.installed_count = 0;
    state.stop_ignored = false;
    for (Caught caught : fixed_signals) catch_signal(caught);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_signal({sig, Handling::end});
#endif
    sigset_t caught;
    sigemptyset(&caught);
    for (std::size_t i = 0; i < state.installed_count; ++i)
        sigaddset(&caught, state.installed[i].caught.number);
    sigprocmask(SIG_UNBLOCK, &caught, &state.mask_found);
}

void restore_handlers() {
    sigprocmask(SIG_SETMASK, &state.mask_found, nullptr);  // blocked again first: none meets a handler gone
    for (std::size_t i = 0; i < state.installed_count; ++i)
        sigaction(state.installed[i].caught.number, &state.installed[i].found, nullptr);
    state.installed_count = 0;
}

void drain_wake() {
    char sink[64];
    while (::read(state.wake[0], sink, sizeof sink) > 0) {
    }
}

// Waits up to timeout_ms for a signal to be caught.
void wait_for_signal(int timeout_ms) {
    pollfd p{state.wake[0], POLLIN, 0};
    poll(&p, 1, timeout_ms);
    drain_wake();
}

bool must_end() { return state.ending != 0 || state.lost != 0 || state.break_seen != 0; }

// Puts settings in force, again when a signal cuts the call short. `when`:
// TCSADRAIN (after the output written so far, which a terminal that takes
// nothing never lets happen: at once once the program is to end) or TCSANOW.
bool set_mode(const termios& mode, int when) {
    while (tcsetattr(state.fd, when, &mode) != 0) {
        if (errno != EINTR) return false;
        if (must_end()) when = TCSANOW;
    }
    return true;
}

// SIGTTOU held off for a scope: a program in the background may still put
// back what it changed (the signal would stop it instead).
struct TtouHeldOff {
    struct sigaction found {};
    TtouHeldOff() {
        struct sigaction ignore {};
        sigemptyset(&ignore.sa_mask);
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGTTOU, &ignore, &found);
    }
    ~TtouHeldOff() { sigaction(SIGTTOU, &found, nullptr); }
    TtouHeldOff(const TtouHeldOff&) = delete;
    TtouHeldOff& operator=(const TtouHeldOff&) = delete;
};

// Puts back the settings found, in the foreground or not.
void restore_mode(int when) {
    TtouHeldOff held_off;
    set_mode(state.saved, when);
    state.raw_on = false;
}

// Whether the program's process group is the terminal's foreground one
// (where the terminal cannot say, as after a hang-up: taken to be).
bool in_foreground() {
    pid_t foreground = tcgetpgrp(state.fd);
    return foreground < 0 || foreground == getpgrp();
}

// Waits until the program is in the foreground, the terminal as found
// meanwhile. The job stops itself as the terminal stops a job in the
// background that reads (SIGTTIN): the shell shows it stopped, and its `fg`
// continues it here. Where nobody can (an orphaned job, whose stops the
// system discards) it looks again ten times a second. False when the program
// is to end meanwhile.
bool wait_for_foreground() {
    while (!in_foreground()) {
        if (state.ending != 0) return false;
        if (state.raw_on) restore_mode(TCSANOW);
        kill(0, SIGTTIN);
        wait_for_signal(100);
    }
    return true;
}

// Takes the terminal once the program is in the foreground: raw mode.
bool take_terminal() {
    state.continued = 0;
    if (!wait_for_foreground()) return false;
    state.continued = 0;  // the continue that brought it here
    state.raw_on = set_mode(state.raw, TCSADRAIN);
    return true;
}

// A continue came since the terminal was taken (a stop and a continue from
// outside, `fg`, `bg`): take it again before touching it, and say that what
// it shows is not known any more.
bool take_again() {
    if (!take_terminal()) return false;
    state.resumed = 1;
    return true;
}

void note_breaks(const char* bytes, std::size_t n) {
    if (std::memchr(bytes, 3, n) != nullptr) state.break_seen = 1;
}

// The terminal has gone. A hang-up ends the program as its signal would;
// where hang-ups are ignored (nohup) nothing dies of one, but the dialogue
// cannot go on without its terminal: it ends as when there is none.
void hang_up() {
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    if (now.sa_handler == SIG_IGN)
        state.lost = 1;
    else if (state.ending == 0)
        state.ending = SIGHUP;
}

// Reads what the terminal has sent while a write waits, for read() to hand out.
void hold_input() {
    std::size_t room = sizeof state.held - state.held_length;
    ssize_t n = ::read(state.fd, state.held + state.held_length, room);
    if (n > 0) {
        note_breaks(state.held + state.held_length, static_cast<std::size_t>(n));
        state.held_length += static_cast<std::size_t>(n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        hang_up();
    }
}

// The terminal takes no more output for now: waits until it does (or has
// gone, or a continue came), keeping what is typed meanwhile. False once the
// program is to end and the terminal has taken nothing for end_grace since.
bool wait_for_room() {
    for (;;) {
        int timeout = -1;
        if (must_end()) {
            auto now = std::chrono::steady_clock::now();
            if (!state.grace_started) state.grace_started = true, state.grace_end = now + end_grace;
            if (now >= state.grace_end) return false;
            timeout =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(state.grace_end - now).count());
        }
        short wanted = POLLOUT;
        if (state.held_length < sizeof state.held) wanted |= POLLIN;
        pollfd p[2] = {{state.fd, wanted, 0}, {state.wake[0], POLLIN, 0}};
        if (poll(p, 2, timeout) < 0) continue;
        if (p[1].revents != 0) drain_wake();
        if (p[0].revents & POLLIN) hold_input();
        if (p[0].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) return true;  // the write says which
        if (state.continued != 0) return true;                                     // to be taken again first
    }
}

bool write_all(std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
        if (state.gave_up) return false;
        if (state.continued != 0 && !take_again()) return false;
        ssize_t n = ::write(state.fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;  // gone
        if (!wait_for_room()) {
            state.gave_up = true;
            return false;
        }
    }
    return true;
}

}  // namespace

int open(std::string_view last_words) {
    int f = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    termios found{};
    int wake[2] = {-1, -1};
    if (f < 0 || tcgetattr(f, &found) != 0 || pipe(wake) != 0) {
        const int error = errno;
        if (f >= 0) ::close(f);
        return error;
    }
    for (int end : wake) {
        fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
        fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    state.fd = f;
    state.wake[0] = wake[0], state.wake[1] = wake[1];
    state.last_words_length = std::min(last_words.size(), sizeof state.last_words);
    std::memcpy(state.last_words, last_words.data(), state.last_words_length);
    for (volatile std::sig_atomic_t* flag : {&state.interrupted, &state.resized, &state.stopped,
                                             &state.resumed, &state.continued, &state.break_seen})
        *flag = 0;
    state.ending = 0;
    state.lost = 0;
    state.held_length = 0;
    state.grace_started = state.gave_up = state.raw_on = false;
    install_handlers();

    // Nothing changes before the program is in the foreground: the settings
    // to restore are those found then (a shell's, once it hands this job the
    // terminal), and a change from the background would stop the job.
    auto give_up = [&](int error) {
        restore_handlers();
        ::close(f), ::close(wake[0]), ::close(wake[1]);
        state.fd = state.wake[0] = state.wake[1] = -1;
        return error;
    };
    if (!wait_for_foreground()) return give_up(EINTR);  // to end meanwhile
    if (tcgetattr(f, &found) != 0) return give_up(errno);
    state.saved = found;
    state.raw = found;
    state.raw.c_iflag &= ~(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    state.raw.c_oflag &= ~OPOST;
    state.raw.c_cflag = (state.raw.c_cflag & ~(CSIZE | PARENB)) | CS8;
    state.raw.c_lflag &= ~(ECHO | ICANON | IEXTEN | ISIG);
    state.raw.c_cc[VMIN] = 1;
    state.raw.c_cc[VTIME] = 0;
    if (!take_terminal()) return give_up(EINTR);
    if (!state.raw_on) {
        const int error = errno;
        restore_mode(TCSANOW);
        return give_up(error);
    }
    state.resized = 0;  // a continue while it waited: the size is read after this anyway
    return 0;
}

void close() {
    if (state.fd < 0) return;
    if (state.gave_up) {
        // What waits in the terminal's queue goes too; then the last words
        // (the cursor shown, a fresh line) if there is room for them now.
        TtouHeldOff held_off;
        tcflush(state.fd, TCOFLUSH);
        ssize_t ignored = ::write(state.fd, state.last_words, state.last_words_length);
        (void)ignored;
    }
    restore_mode(state.gave_up ? TCSANOW : TCSADRAIN);
    restore_handlers();
    ::close(state.fd), ::close(state.wake[0]), ::close(state.wake[1]);
    state.fd = state.wake[0] = state.wake[1] = -1;
}

std::string type() {
    const char* name = std::getenv("TERM");
    return name != nullptr ? name : "";
}

bool size(int& columns, int& rows) {
    winsize ws{};
    if (state.fd < 0 || ioctl(state.fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    columns = ws.ws_col, rows = ws.ws_row;
    return true;
}

bool write(std::string_view bytes) { return state.fd >= 0 && write_all(bytes); }

std::size_t read(char* buffer, std::size_t capacity, int timeout_ms) {
    if (state.fd < 0 || capacity == 0) return 0;
    if (state.continued != 0) {  // the events say so first
        take_again();
        return 0;
    }
    if (state.held_length > 0) {
        std::size_t n = std::min(capacity, state.held_length);
        std::memcpy(buffer, state.held, n);
        std::memmove(state.held, state.held + n, state.held_length - n);
        state.held_length -= n;
        return n;
    }
    // Events noticed meanwhile (while a write waited, or the terminal was
    // taken again) cut the wait short before it starts.
    if (state.interrupted || state.resized || state.stopped || state.resumed) return 0;
    pollfd p[2] = {{state.fd, POLLIN, 0}, {state.wake[0], POLLIN, 0}};
    int ready = poll(p, 2, timeout_ms);
    if (ready > 0 && p[1].revents != 0) drain_wake();
    if (state.continued != 0) {
        take_again();
        return 0;
    }
    if (ready <= 0 || p[0].revents == 0) return 0;  // none in time, or a signal cut the wait short
    ssize_t n = ::read(state.fd, buffer, capacity);
    if (n > 0) {
        note_breaks(buffer, static_cast<std::size_t>(n));
        return static_cast<std::size_t>(n);
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    hang_up();  // end of file or an error: the terminal hung up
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

int end_code() { return state.ending ? 128 + state.ending : state.lost ? 1 : 0; }

void end_by_signal() {
    const int sig = state.ending;
    if (sig == 0) return;
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    if (now.sa_handler == SIG_IGN) return;  // ignored from the start (a hang-up under nohup)
    posix::raise_by_default(sig);
}

bool can_suspend() { return !state.stop_ignored; }

void suspend(bool whole_job) {
    if (state.fd < 0 || state.stop_ignored) return;
    // The shell may have taken the terminal already (a stop sent to the whole
    // job): restored all the same.
    restore_mode(TCSADRAIN);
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
    if (whole_job)
        kill(0, SIGTSTP);  // the job's other processes too, as the terminal's own Ctrl-Z would
    else
        raise(SIGTSTP);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // Continued: raw mode again once in the foreground (the settings to
    // restore at the end stay those found at the start).
    take_again();
}

}  // namespace tty
