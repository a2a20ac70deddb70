// Replaces a job's file as a whole (svjob's import of the point database,
// a table save) as a step of the job's history, so that it can be undone.
#pragma once

#include <string>
#include <string_view>

enum class Replacement {
    Written,    // the file holds the new bytes; the step stands
    Unchanged,  // the file held these bytes already: nothing was written
    Failed,     // `error` says why; the file and the history are as they were
    Link,       // `path` is a symbolic link: nothing was written
};

// Writes `newBytes` to a temporary file PATH.tmpXXXXXX beside `path` and
// fsyncs it; then makes the step of `command` in the history, which keeps
// the old file under a second name of its own (nothing is copied), fsynced
// with the history folder; only then renames the new file over `path` and
// fsyncs the job folder: four fsyncs in all. Where there was no file, the
// new one never replaces a file made meanwhile (Failed, "made by another
// program meanwhile"). A kill at any moment leaves
// the old file with the history as it was (a step whose file was not
// replaced is none), or the new file with its step; the temporary file of
// a killed one is removed by the next command (removeSaveLeftovers). The
// new file gets the old one's permission bits, or those of a new file. A
// file the user may not write is not replaced (EACCES); a `path` that is a
// symbolic link is left to the caller (Link): the file it leads to would
// not be the one the history keeps.
Replacement replaceFileAsStep(const std::string& path, std::string_view newBytes,
                              const std::string& command, std::string& error);

// The name the running program is known by ("skew_sections"), for the
// steps it makes.
std::string runningProgramName();
