// Opening the standard descriptors that are missing, on Windows (see
// standard_descriptors.h): a program started without a console or with a
// handle closed gets the runtime's descriptor for it on NUL. All three are
// put in binary mode, so that no byte of the keys, the transcript or an
// export is changed on its way (no CR put before LF, no Ctrl-Z as an end).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "jobdata/file_system_windows.h"
#include "jobdata/standard_descriptors.h"

namespace kyt {

// The lowest free descriptor is the one taken, so in order 0, 1, 2 each
// open lands on the missing one itself.
int openMissingStandardDescriptors() {
    int opened = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) != -1) continue;
        const int nul = _open("NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
        if (nul < 0) continue;
        if (nul != fd) {
            _dup2(nul, fd);
            _close(nul);
        }
        opened |= 1 << fd;
    }
    for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
    return opened;
}

void letWritesFailWithoutSignals() {}

long long writeDescriptor(int fd, const void* bytes, std::size_t count) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD put = 0;
    const auto asked = static_cast<DWORD>(count < (1U << 30) ? count : (1U << 30));
    if (WriteFile(handle, bytes, asked, &put, nullptr)) return put;
    const DWORD error = GetLastError();
    // The pipe is being closed or no longer connected: its reader has gone.
    errno = errnoOfWin32Error(error);
    return -1;
}

}  // namespace kyt
