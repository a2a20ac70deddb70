// The wake-up of the key wait on Windows: an auto-reset event in place of
// the pipe (see wake_pipe.h and wake_event_windows.h).
#include <windows.h>

#include "kytables/wake_event_windows.h"
#include "kytables/wake_pipe.h"

namespace kyt {

namespace {
HANDLE event = nullptr;
HANDLE volatile blockedReader = nullptr;
}  // namespace

bool openWakePipe() {
    if (event == nullptr) event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event != nullptr;
}

int wakePipeReadEnd() {
    return -1;
}

void wakeKeyWait() {
    if (event != nullptr) SetEvent(event);
    if (HANDLE reader = blockedReader) CancelSynchronousIo(reader);
}

void drainWakePipe() {
    if (event != nullptr) ResetEvent(event);
}

void* wakeEvent() {
    return event;
}

void setBlockedReader(void* thread) {
    blockedReader = static_cast<HANDLE>(thread);
}

}  // namespace kyt
