// The disk side of the table files: reading a whole file, putting a damaged
// file aside without destroying another, and replacing a file atomically.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kyt {

enum class FileRead { OK, MISSING, FAILED };

// Reads the whole of a regular file. MISSING when there is no such file;
// FAILED (with the reason in `error`, and its errno in `errorNumber` when
// given) when it exists but cannot be read.
FileRead readWholeFile(const std::string& path, std::string& bytes, std::string& error,
                       int* errorNumber = nullptr);
// The same reading, told the same way, of a file only looked through: its
// size in `size`, none of its bytes kept.
FileRead readWholeFileThrough(const std::string& path, std::size_t& size, std::string& error);

// Renames the file to the first free one of PATH.bad, PATH.bad.1, ... and
// gives that name back; an existing file of that name is never replaced.
bool moveAside(const std::string& path, std::string& newName, std::string& error);

// Writes the bytes to a new file beside `path`, flushes it to disk, gives
// it a temporary name PATH.tmpXXXXXX and renames it over `path`, then
// flushes the folder; so `path` holds either the old or the new contents,
// never a part. The new file has no name until it is complete (O_TMPFILE);
// where the file system cannot do that, it is written under the temporary
// name. A program killed during the save leaves at most that temporary
// file (see removeSaveLeftovers). A `path` that is a symbolic link is
// replaced itself; the file it leads to is never written.
// The file gets the mode of the file it replaces, or that of a newly
// created file (0666 less the umask). A file the user may not write is not
// replaced (EACCES). On failure the temporary file is removed and `path` is
// untouched; only a failed flush of the folder comes after the rename.
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

// Removes the temporary files PATH.tmpXXXXXX that saves of `path` killed
// half-way left beside it. Only for a caller that holds the lock on `path`
// (no other save of it can be running).
void removeSaveLeftovers(const std::string& path);

// When a table cannot be saved where it belongs: writes the bytes to a new
// file NAME.unsaved.XXXXXX (NAME cut to fit the longest file name) in the
// folder of TMPDIR, or in /tmp when TMPDIR is unset, empty or takes no file,
// so the rows typed are not lost, and gives its path back; empty when that
// fails too.
std::string rescueFile(const std::string& name, std::string_view bytes);

}  // namespace kyt
