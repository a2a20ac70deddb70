// Reading the job folder's files for svjob.
#include "svjob/job_folder.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <ostream>

#include "jobdata/file_system.h"
#include "jobdata/table_format_disk.h"
#include "jobdata/visible_text.h"
#include "svjob/number_text.h"

namespace svjob {

void tell(Streams& streams, const std::string& text) {
    // Messages name the job's files and quote their bytes: none of those
    // may act on the terminal or start a line of its own.
    streams.err << "svjob: " << visibleText(text) << "\n";
}

std::string describe(const FileCheck& check) {
    switch (check.state) {
        case FileState::Exists:
            return "exists";
        case FileState::Missing:
            return "missing";
        case FileState::Unreadable:
            break;
    }
    return "cannot be read: " + check.reason;
}

// Opens the file and closes it again without reading a byte; readFileChecked is the one that
// fetches contents.
FileCheck checkReadable(const std::string& path) {
    FileSystem& fs = fileSystem();
    FileCheck check;
    // Non-blocking, so that a FIFO of that name cannot hang the command.
    const FsResult opened = fs.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!opened.ok()) {
        // Only ENOENT counts as missing. Another error, such as EACCES for a refused permission,
        // makes the file unreadable, which callers may treat differently: readJobCrsTold accepts
        // the one and fails on the other.
        check.state = opened.error == ENOENT ? FileState::Missing : FileState::Unreadable;
        check.reason = errorText(opened.error);
        return check;
    }
    fs.close(static_cast<int>(opened.value));
    check.state = FileState::Exists;
    return check;
}

namespace {

FileCheck fileCheckOf(kyt::FileRead read, std::string reason) {
    switch (read) {
        case kyt::FileRead::OK:
            return {FileState::Exists, std::move(reason)};
        case kyt::FileRead::MISSING:
            // The reader's own reason is dropped here for the ENOENT text, so a missing file reads
            // the same as from checkReadable.
            return {FileState::Missing, errorText(ENOENT)};
        case kyt::FileRead::FAILED:
            break;
    }
    return {FileState::Unreadable, std::move(reason)};
}

// Missing is told as a failure just like Unreadable; callers for whom a file is optional use
// readFileChecked instead.
bool toldUnlessRead(Streams& streams, const std::string& path, const FileCheck& check) {
    if (check.state == FileState::Exists) return true;
    tell(streams, path + ": " + check.reason);
    return false;
}

}  // namespace

FileCheck readFileChecked(const std::string& path, std::string& bytes) {
    std::string reason;
    const kyt::FileRead read = kyt::readWholeFile(path, bytes, reason);
    return fileCheckOf(read, std::move(reason));
}

JobParamsFile readJobParamsFile() {
    JobParamsFile file;
    std::string bytes;
    file.check = readFileChecked(JOB_PARAMS_FILE, bytes);
    if (file.check.state != FileState::Exists) return file;
    file.bytesRead = bytes.size();
    // Copies no more than the smaller of the two sizes, so a longer file cannot run past the
    // parameter block. bytesRead keeps the file's full size and may therefore exceed what was
    // copied.
    std::memcpy(file.params.bytes, bytes.data(), std::min(bytes.size(), sizeof file.params.bytes));
    return file;
}

bool jobDatabasePath(Streams& streams, std::string& path) {
    JobParamsFile file = readJobParamsFile();
    if (file.check.state != FileState::Exists) {
        tell(streams, std::string(JOB_PARAMS_FILE) + ": " + file.check.reason +
                          " (the job parameter file names the point database)");
        return false;
    }
    // Set only on success; on failure the caller's path stays as it was.
    path = jobFilePath(file.params, "db");
    return true;
}

bool readFileTold(Streams& streams, const std::string& path, std::string& bytes) {
    return toldUnlessRead(streams, path, readFileChecked(path, bytes));
}

bool readFileThroughTold(Streams& streams, const std::string& path, std::size_t& size) {
    std::string reason;
    const kyt::FileRead read = kyt::readWholeFileThrough(path, size, reason);
    return toldUnlessRead(streams, path, fileCheckOf(read, std::move(reason)));
}

std::vector<std::string> folderNames() {
    std::vector<std::string> names;
    // A listing that fails gives no names, even if some had been gathered, so callers cannot tell
    // it from an empty folder.
    if (!fileSystem().listDirectory(".", names).ok()) names.clear();
    std::sort(names.begin(), names.end());
    return names;
}

// An option not given is a success with road empty; the reset makes sure of that whatever the
// caller passed in. A refused text also leaves it empty.
bool readRoadOption(Streams& streams, const std::optional<std::string>& text,
                    std::optional<std::int16_t>& road) {
    road.reset();
    if (!text) return true;
    long value = 0;
    // The limits passed here are what make the narrowing cast below lossless: 32767 is accepted,
    // 32768 is refused.
    if (!readWholeNumber(*text, std::numeric_limits<std::int16_t>::min(),
                         std::numeric_limits<std::int16_t>::max(), value)) {
        tell(streams,
             "--road " + *text + ": not a road number (a whole number from -32768 to 32767)");
        return false;
    }
    road = static_cast<std::int16_t>(value);
    return true;
}

}  // namespace svjob
