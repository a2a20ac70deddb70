// The disk side of the table files: reading a whole file, putting a damaged
// file aside without destroying another, and replacing a file atomically.
#pragma once

#include <string>
#include <string_view>

namespace kyt {

enum class FileRead { OK, MISSING, FAILED };

// Reads the whole of a regular file. MISSING when there is no such file;
// FAILED (with the reason in `error`) when it exists but cannot be read.
FileRead readWholeFile(const std::string& path, std::string& bytes, std::string& error);

// Renames the file to the first free one of PATH.bad, PATH.bad.1, ... and
// gives that name back; an existing file of that name is never replaced.
bool moveAside(const std::string& path, std::string& newName, std::string& error);

// Writes the bytes to a new temporary file beside `path`, flushes it to
// disk and renames it over `path`, so that `path` holds either the old or
// the new contents, never a part. The file gets the mode of the file it
// replaces, or that of a newly created file (0666 less the umask). On
// failure the temporary file is removed and `path` is untouched.
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

// When a table cannot be saved where it belongs: writes the bytes to a new
// file NAME.unsaved.XXXXXX (NAME cut to fit the longest file name) in the
// folder of TMPDIR, or in /tmp when TMPDIR is unset, empty or takes no file,
// so the rows typed are not lost, and gives its path back; empty when that
// fails too.
std::string rescueFile(const std::string& name, std::string_view bytes);

}  // namespace kyt
