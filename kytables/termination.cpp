// Termination requests (see termination.h): what is alike on every system.
// How a request arrives (signals, console control events) and how the
// program then ends is in termination_posix.cpp and termination_windows.cpp.
#include "kytables/termination.h"

#include <atomic>
#include <cstdlib>

#include "kytables/wake_pipe.h"

namespace kyt {

namespace {

// Set from a signal handler or from the thread a console control event
// comes in on; lock-free, so either may set it.
std::atomic<int> requestedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
TerminationRoutine routine = nullptr;
bool routineRunning = false;

}  // namespace

bool terminationRequested() {
    return requestedSignal.load(std::memory_order_relaxed) != 0;
}

int terminationSignal() {
    return requestedSignal.load(std::memory_order_relaxed);
}

void requestTermination(int sig) {
    int none = 0;
    requestedSignal.compare_exchange_strong(none, sig);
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

}  // namespace kyt
