// The wake-up pipe (see wake_pipe.h).
#include "kytables/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kyt {

namespace {
int wakeEnds[2] = {-1, -1};
}

bool openWakePipe() {
    if (wakeEnds[0] >= 0) return true;
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    wakeEnds[1] = ends[1];
    wakeEnds[0] = ends[0];
    return true;
}

int wakePipeReadEnd() {
    return wakeEnds[0];
}

void wakeKeyWait() {
    if (wakeEnds[1] < 0) return;
    int savedErrno = errno;
    char byte = 'w';
    if (::write(wakeEnds[1], &byte, 1) < 0) {
        // Full: the wait is woken all the same.
    }
    errno = savedErrno;
}

void drainWakePipe() {
    char drain[64];
    while (wakeEnds[0] >= 0 && ::read(wakeEnds[0], drain, sizeof drain) > 0) {
    }
}

}  // namespace kyt
