// Termination requests on POSIX systems: the signals that ask for an end,
// and the end by the signal itself (see termination.h).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kytables/posix_io.h"
#include "kytables/termination.h"
#include "kytables/wake_pipe.h"

namespace kyt {

namespace {

// The signals that ask the program to end: their default action ends the
// process and none of them means the program itself is at fault, so the
// table is saved first. SIGXCPU and SIGPWR are warnings that give time for
// just that.
const int REQUEST_SIGNALS[] = {
    SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
};

bool handlersInstalled = false;
sigset_t ignoredAtStart;

void onRequest(int sig) {
    requestTermination(sig);
}

bool isIgnored(int sig) {
    struct sigaction current;
    return ::sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void ignore(int sig) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
}

}  // namespace

void installTerminationHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    openWakePipe();
    ignore(SIGPIPE);
    ignore(SIGXFSZ);
    sigemptyset(&ignoredAtStart);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onRequest;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : REQUEST_SIGNALS) {
        if (isIgnored(sig)) {
            sigaddset(&ignoredAtStart, sig);
            continue;
        }
        ::sigaction(sig, &action, nullptr);
    }
}

void endAsRequested() {
    const int sig = terminationSignal() != 0 ? terminationSignal() : SIGTERM;
    restoreTerminal();
    std::fflush(nullptr);
    if (!handlersInstalled || !sigismember(&ignoredAtStart, sig)) {
        struct sigaction fallback;
        std::memset(&fallback, 0, sizeof fallback);
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(sig, &fallback, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(sig);
    }
    std::exit(128 + sig);
}

}  // namespace kyt
