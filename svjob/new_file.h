// A file that must not exist yet, made whole or not at all: the files of a
// new job.
#pragma once

#include <string>
#include <string_view>

namespace svjob {

// Writes `bytes` to a temporary file beside `path`, flushes it to disk and
// links it as `path`, which must not exist (an existing file of that name
// is never replaced); then flushes the folder. False, with the errno text
// (EEXIST's when the name is taken), when nothing was made.
bool createNewFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace svjob
