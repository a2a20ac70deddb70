// The pipe that wakes the key wait from a signal handler (a resize, the
// return from a stop, a request to end): the handler writes one byte, the
// wait polls the read end beside its input.
#pragma once

namespace kyt {

// Opens the pipe once (both ends non-blocking, closed on exec); later calls
// do nothing. False when it cannot be made.
bool openWakePipe();
// The end the wait polls; -1 when there is none.
int wakePipeReadEnd();
// Writes one byte; async-signal-safe. A full pipe already holds a wake-up.
void wakeKeyWait();
// Reads every byte waiting in the pipe.
void drainWakePipe();

}  // namespace kyt
