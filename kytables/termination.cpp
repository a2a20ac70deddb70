// Termination requests (see termination.h).
#include "kytables/termination.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kytables/posix_io.h"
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

volatile std::sig_atomic_t requestedSignal = 0;
bool handlersInstalled = false;
sigset_t ignoredAtStart;
TerminationRoutine routine = nullptr;
bool routineRunning = false;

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

bool terminationRequested() {
    return requestedSignal != 0;
}

int terminationSignal() {
    return requestedSignal;
}

void requestTermination(int sig) {
    if (requestedSignal == 0) requestedSignal = sig;
    wakeKeyWait();
}

void setTerminationRoutine(TerminationRoutine newRoutine) {
    routine = newRoutine;
}

void runTerminationRoutine() {
    routineRunning = true;
    if (routine != nullptr) routine();
    endAsRequested();
}

bool hasEndRoutine() {
    return routine != nullptr;
}

bool endRoutineRunning() {
    return routineRunning;
}

void leaveProgram() {
    routineRunning = true;
    if (routine != nullptr) routine();
    // A routine must not return; if one does, the program still ends.
    if (terminationRequested()) endAsRequested();
    std::exit(0);
}

void endAsRequested() {
    const int sig = requestedSignal != 0 ? requestedSignal : SIGTERM;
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
