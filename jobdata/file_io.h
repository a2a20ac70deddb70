// The loops every writer of the library needs around its file system's
// calls: a whole buffer written, a whole file read, the folder of a path
// made durable after a rename. Each gives 0 or the errno of the failure.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "jobdata/file_system.h"

// Writes every byte at the file's position (EIO for a write that moves
// nothing).
int writeAll(FileSystem& fs, int fd, std::string_view bytes);
// Writes every byte at `offset` (ENOSPC for a write that moves nothing).
int pwriteAll(FileSystem& fs, int fd, const void* from, std::size_t count, long long offset);
// Reads from the file's position to its end, appending to `bytes`; EFBIG
// once `bytes` would grow past `limit`.
int readToEnd(FileSystem& fs, int fd, std::string& bytes,
              std::size_t limit = std::string().max_size());
// Reads from the file's position to its end, handing each piece (at most
// 64 KiB, valid during the call only) to `take` and keeping none: a large
// file looked through without room of its own. EFBIG once more than
// `limit` bytes would have come.
int readPiecesToEnd(FileSystem& fs, int fd, const std::function<void(std::string_view)>& take,
                    std::size_t limit = std::string().max_size());

// The folder a path lies in: "." for a bare name. The separators are the
// system's: a slash on POSIX; a backslash or a slash on Windows, where a
// drive ("C:") and its root ("C:" and a backslash) are folders of their own.
std::string directoryOf(const std::string& path);
// Whether `path` names its file from a root rather than from the current
// folder: /home/ann/db.001; on Windows C:\JOBS\db.001 or a network share.
bool isAbsolutePath(const std::string& path);
// `name` inside `folder`, with the system's separator between them.
std::string pathInFolder(const std::string& folder, const std::string& name);
// fsyncs the folder that holds `path`, so a rename in it lasts.
int syncDirectoryOf(FileSystem& fs, const std::string& path);
// The permission bits a newly created file gets: 0666 less the umask.
mode_t newFileMode();
