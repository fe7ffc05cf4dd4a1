// Ending the process by a signal's own default action, so that its parent
// sees the signal itself (a shell shows 128 + its number): the terminal layer
// after an end signal, the process layer after a reader closed its pipe.
#pragma once

#include <csignal>

namespace posix {

// Raises `sig` with its default action and unblocked; returns only where
// that action does not end the process.
inline void raise_by_default(int sig) {
    struct sigaction by_default {};
    sigemptyset(&by_default.sa_mask);
    by_default.sa_handler = SIG_DFL;
    sigaction(sig, &by_default, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

}  // namespace posix
