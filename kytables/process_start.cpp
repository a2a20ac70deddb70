// The program's first steps (see process_start.h).
#include "kytables/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "kytables/termination.h"

namespace kyt {

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

// The lowest free descriptor is the one taken, so in order 0, 1, 2 each
// open lands on the missing one itself.
void openMissingStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (isOpen(fd)) continue;
        int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

void prepareProcess() {
    openMissingStandardDescriptors();
    installTerminationHandlers();
}

}  // namespace kyt
