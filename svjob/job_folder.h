// The job folder as svjob reads it: the job parameter file and the paths
// it gives, the point database's bytes, the table files, and messages for
// people on standard error. Nothing here writes a job file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "jobdata/jobparams.h"

namespace svjob {

// Where a subcommand writes: machines read `out`, people read `err`.
struct Streams {
    std::ostream& out;
    std::ostream& err;
};

// "svjob: TEXT" and a line end on standard error, TEXT with its control
// characters shown visibly (see visible_text.h).
void tell(Streams& streams, const std::string& text);

enum class FileState { Exists, Missing, Unreadable };

struct FileCheck {
    FileState state = FileState::Missing;
    std::string reason;  // the errno text when Unreadable
};

// "exists", "missing" or "cannot be read: REASON".
std::string describe(const FileCheck& check);

// Whether the file can be opened for reading.
FileCheck checkReadable(const std::string& path);

// The whole of a regular file into `bytes`; the reason of Missing is the
// errno text too.
FileCheck readFileChecked(const std::string& path, std::string& bytes);

struct JobParamsFile {
    FileCheck check;
    std::size_t bytesRead = 0;  // a short file leaves the rest zero
    JobParams params;
};

JobParamsFile readJobParamsFile();

// The job's point database path; false (with the reason told) when
// "kyprm.dat" cannot be used.
bool jobDatabasePath(Streams& streams, std::string& path);

// The whole of a file; false with the reason told ("PATH: REASON").
bool readFileTold(Streams& streams, const std::string& path, std::string& bytes);
// The same reading of a file only looked through, its size in `size`.
bool readFileThroughTold(Streams& streams, const std::string& path, std::size_t& size);

// The names in the current folder, sorted.
std::vector<std::string> folderNames();

// A road number given on the command line; false (told) when it is none.
bool readRoadOption(Streams& streams, const std::optional<std::string>& text,
                    std::optional<std::int16_t>& road);

}  // namespace svjob
