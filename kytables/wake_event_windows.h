// On Windows the wake-up of the key wait (wake_pipe.h) is an event: the
// console's control handler, which runs on a thread of its own, sets it,
// and the wait waits on it beside the console's input.
#pragma once

namespace kyt {

// The event's handle (a HANDLE), nullptr when none could be made.
void* wakeEvent();
// A thread (a HANDLE) that may be blocked in a read no event can end (a
// pipe's): each wake-up also cancels that read. nullptr for none.
void setBlockedReader(void* thread);

}  // namespace kyt
