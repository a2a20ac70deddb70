// The job's history on disk: the folder "job.history" beside the job's
// files, one file NNNNNNNN.step per step (history_format.h), numbered from
// 1 up, and for a step that replaced a file the old file under
// NNNNNNNN.old (a second name of it: nothing is copied) and, once it was
// undone, the new one under NNNNNNNN.new.
//
// A step is read only when it is a regular file (opened without following
// a link and without blocking), owned by the user or by the owner of the
// job's point database, and not writable by others. The history keeps the
// last 100 steps or 256 MiB (steps and kept files together), whichever
// comes first: the oldest steps go when a new one is added; a step larger
// than the limit is kept alone. SURVEY_HISTORY_STEPS and SURVEY_HISTORY_MIB
// set other limits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/file_system.h"
#include "jobdata/history_format.h"

struct HistoryLimits {
    std::size_t steps = 100;
    std::uint64_t bytes = std::uint64_t{256} << 20;
};
// The limits, as the environment sets them.
HistoryLimits historyLimits();

// The history folder of the job whose file lies at `path`.
std::string historyFolderOf(const std::string& path);
// A file of step `number`: suffix ".step", ".old" or ".new".
std::string stepFilePath(const std::string& folder, unsigned number, const char* suffix);
// The path of a step's file in the job folder.
std::string stepTargetPath(const std::string& folder, const StepHeader& header);

// The numbers of the steps, oldest first; empty without a history.
std::vector<unsigned> listSteps(const std::string& folder);

enum class StepLoad {
    Loaded,
    Incomplete,  // the header is cut short: a step that never began
    Damaged,     // `reason` says what
    Unreadable,  // `reason`: the errno text
    Untrusted,   // `reason`: whose it is or who may write it
};

struct StepRead {
    StepLoad status = StepLoad::Unreadable;
    unsigned number = 0;
    DecodedStep step;
    std::string reason;
    std::uint64_t bytes = 0;             // the step file's size
    std::shared_ptr<StepSource> source;  // the step file, still open, when asked for
};

// Reads step `number` a piece at a time; `trustedOwner` is the owner of
// the database (the user running the program is trusted as well). With
// `keepImages` its images are kept in memory; with `keepOpen` the file
// stays open as `source`, for its images to be read from where the spans
// say.
StepRead loadStep(const std::string& folder, unsigned number, unsigned trustedOwner,
                  bool keepImages = true, bool keepOpen = false);

// Whether a file of the history, opened as `info`, may be believed: a
// regular file, the user's or `trustedOwner`'s, not writable by others.
// False with the reason.
bool trustedFile(const FileInfo& info, unsigned trustedOwner, std::string& reason);

// The owner of the file at `path`, or the user running the program when
// it cannot be learnt.
unsigned ownerOf(const std::string& path);

// Appends `bytes` to step `number` after cutting its torn tail off
// (`validLength`), and fsyncs it when `sync`: 0 or the errno.
int appendToStep(const std::string& folder, unsigned number, std::size_t validLength,
                 std::string_view bytes, bool sync);
// The same with bytes too many to hold: `next` gives them a piece at a
// time (0, or an errno that ends the append), an empty piece after the
// last. What was appended when it fails is a torn tail.
int appendPiecesToStep(const std::string& folder, unsigned number, std::size_t validLength,
                       const std::function<int(std::string_view&)>& next, bool sync);

// A new step file with `pieces` (its header and first chunks, one piece
// after another), written,
// fsynced and named for good before it returns (the folder is made when
// missing); its number in `number` and its descriptor, open for appending,
// in `fd`. Before the folder is fsynced, `beforeFolderSync` (when given)
// may add names of its own to the folder (the kept old file). Once the
// pieces are written, `whileSyncing` (when given) runs on another thread
// while the step is made durable (see syncWhile). 0 or the errno; nothing
// is left on failure.
int createStep(const std::string& folder, std::span<const std::string_view> pieces, unsigned mode,
               unsigned& number, int& fd, int (*beforeFolderSync)(void*, unsigned) = nullptr,
               void* context = nullptr, const std::function<void()>& whileSyncing = {});

// Runs `sync` (the waits of making a step durable: 0 or the errno) on the
// calling thread, the only one that reaches the file system, and
// `whileSyncing` (work that reaches no file, once the bytes the sync makes
// durable are written) on another at the same time, where a thread can be
// had; both have ended when it returns. What `sync` gives.
int syncWhile(const std::function<int()>& sync, const std::function<void()>& whileSyncing);

// Whether the replacement of step `number` (a replaced file) happened at
// all: a step of a killed import or save whose file still holds its name,
// with no new file kept by an undo, is no change.
bool replacementBegan(const std::string& folder, unsigned number, const DecodedStep& step);

// Once step `number` stands: the steps undone before it (their redo ends
// with a new change) and the ones that never began are removed, and the
// oldest go while the history is over its limits.
void trimHistory(const std::string& folder, unsigned number);

// The bytes of the records at `offsets` (sorted, each a record's) of the
// open file, one after another; a record past the file's end gives what
// of it there is. 0 or the errno.
int readRecordsAt(int fd, const std::vector<std::uint64_t>& offsets, std::string& bytes);

// Removes a step's files.
void removeStep(const std::string& folder, unsigned number);
