// Opening the standard descriptors that are missing (see standard_descriptors.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "jobdata/standard_descriptors.h"

namespace kyt {

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

// The lowest free descriptor is the one taken, so in order 0, 1, 2 each
// open lands on the missing one itself.
int openMissingStandardDescriptors() {
    int opened = 0;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (isOpen(fd)) continue;
        int devNull = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (devNull < 0) continue;
        if (devNull != fd) {
            ::dup2(devNull, fd);
            ::close(devNull);
        }
        opened |= 1 << fd;
    }
    return opened;
}

void letWritesFailWithoutSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

long long writeDescriptor(int fd, const void* bytes, std::size_t count) {
    return ::write(fd, bytes, count);
}

}  // namespace kyt
