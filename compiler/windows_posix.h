// The POSIX names the suite's portable code uses that the MinGW-w64 C
// runtime lacks, each given its nearest Windows meaning. The Windows build
// includes this file ahead of every source file (CMake's -include), so the
// code that opens, stats and times files reads alike on both systems; what
// differs in substance lives in the *_windows.cpp files.
#pragma once

// gmtime_r and localtime_r from MinGW-w64's <time.h>.
#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L
#endif

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

// Handles are made not inherited: a child gets none of the job's files.
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
// Neither a FIFO nor a terminal can be opened by a path on Windows, so an
// open never blocks and never takes a controlling terminal.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
// Honoured by the Windows file system of jobdata alone: a name that is a
// link (a reparse point) is not opened through.
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0x01000000
#endif

// Windows reports a full quota as its own error; the runtime has no name
// for it.
#ifndef EDQUOT
#define EDQUOT 200
#endif

// setenv(3) and unsetenv(3) through the runtime's own environment, which
// getenv reads (an empty value removes a variable there).
inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != NULL) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}
inline int unsetenv(const char* name) {
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

// Windows files have no owner by number: every file counts as the user's,
// who is user 0 (FileInfo::owner of the Windows file system).
inline unsigned getuid() {
    return 0;
}

// Windows links are rare and stat does not follow them differently.
inline int lstat(const char* path, struct stat* info) {
    return stat(path, info);
}

// mkdir(2) with its mode: Windows folders have none.
inline int mkdir(const char* path, mode_t) {
    return _mkdir(path);
}

// Windows has no FIFOs.
inline int mkfifo(const char*, mode_t) {
    errno = ENOSYS;
    return -1;
}
