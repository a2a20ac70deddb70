// Termination requests on Windows (see termination.h). The console tells a
// console program of Ctrl-C, Ctrl-Break, its window closed, the user logged
// off and the system shutting down through a control handler, which runs on
// a thread of its own: it notes the request and wakes the key wait, and the
// main thread saves the table and ends the program, as after a hangup on
// Linux. The requests carry the numbers of the Linux signals they stand
// for, so a program ends with the same status there and here: 128 + it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "kytables/posix_io.h"
#include "kytables/termination.h"
#include "kytables/wake_pipe.h"

namespace kyt {

namespace {

constexpr int HANGUP = 1;      // SIGHUP
constexpr int INTERRUPT = 2;   // SIGINT
constexpr int TERMINATE = 15;  // SIGTERM

bool handlersInstalled = false;

BOOL WINAPI onConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            requestTermination(INTERRUPT);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // Windows ends the process as soon as this returns: it waits
            // here while the main thread saves the table and ends it.
            requestTermination(HANGUP);
            Sleep(INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

void installTerminationHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    openWakePipe();
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void endAsRequested() {
    const int sig = terminationSignal() != 0 ? terminationSignal() : TERMINATE;
    restoreTerminal();
    std::fflush(nullptr);
    std::exit(128 + sig);
}

}  // namespace kyt
