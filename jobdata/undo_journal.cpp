// Reads the undo journal back and applies it (see undo_journal.h).
#include "jobdata/undo_journal.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "jobdata/file_io.h"
#include "jobdata/file_system.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;

UndoResult outcome(UndoStatus status, std::string reason) {
    UndoResult result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

// The earliest before-image of every journaled record, by offset.
std::map<std::uint64_t, const BeforeImage*> earliestImages(const DecodedJournal& journal) {
    std::map<std::uint64_t, const BeforeImage*> images;
    for (const BeforeImage& image : journal.images) images.emplace(image.offset, &image);
    return images;
}

// The database opened for `journal`, or -1 with the refusal in `result`.
int openMatchingDatabase(const std::string& path, const JournalHeader& header, UndoResult& result) {
    FileSystem& fs = fileSystem();
    const FsResult opened = fs.open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!opened.ok()) {
        result = opened.error == ENOENT ? outcome(UndoStatus::Refused, "the database is missing")
                                        : outcome(UndoStatus::Failed, errorText(opened.error));
        return -1;
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    const FsResult stat = fs.fstat(fd, info);
    if (!stat.ok()) {
        result = outcome(UndoStatus::Failed, errorText(stat.error));
    } else if (!info.regular) {
        result = outcome(UndoStatus::Refused, "the database is not a regular file");
    } else if (DatabaseIdentity{info.device, info.inode} != header.database) {
        result = outcome(UndoStatus::Refused, "the database was replaced since the command");
    } else if (static_cast<std::uint64_t>(info.size) != header.sizeAfter) {
        result =
            outcome(UndoStatus::Refused, "the database changed its size since the command (" +
                                             std::to_string(header.sizeAfter) + " bytes then, " +
                                             std::to_string(info.size) + " now)");
    } else {
        return fd;
    }
    fs.close(fd);
    return -1;
}

// The journal of `path` read and matched to the database; -1 and the
// outcome in `result` when there is nothing to apply.
int openJournaled(const std::string& path, JournalRead& read, UndoResult& result) {
    read = readUndoJournal(path);
    switch (read.status) {
        case JournalLoad::Missing:
            result = outcome(UndoStatus::NothingToUndo, "");
            return -1;
        case JournalLoad::Damaged:
            result = outcome(UndoStatus::Refused, "the undo journal is damaged: " + read.reason);
            return -1;
        case JournalLoad::Unreadable:
            result = outcome(UndoStatus::Failed, read.reason);
            return -1;
        case JournalLoad::Loaded:
            break;
    }
    return openMatchingDatabase(path, read.journal.header, result);
}

// Writes the images back, each run of adjacent records as one write; the
// errno of a failure, or 0.
int putBack(int fd, const std::map<std::uint64_t, const BeforeImage*>& images) {
    // The images' bytes one after the other, so that adjacent records join;
    // reserved whole, so the runs' pointers into it stay valid.
    std::vector<unsigned char> bytes;
    bytes.reserve(images.size() * POINT_RECORD_SIZE);
    std::vector<WriteRun> runs;
    for (const auto& [offset, image] : images) {
        const std::size_t at = bytes.size();
        bytes.insert(bytes.end(), image->bytes.begin(), image->bytes.end());
        addToRuns(runs, bytes.data() + at, image->bytes.size(), static_cast<long long>(offset));
    }
    return fileSystem().pwriteRuns(fd, runs).error;
}

}  // namespace

JournalRead readUndoJournal(const std::string& databasePath) {
    FileSystem& fs = fileSystem();
    JournalRead read;
    const FsResult opened =
        fs.open(undoJournalPath(databasePath), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!opened.ok()) {
        read.status = opened.error == ENOENT ? JournalLoad::Missing : JournalLoad::Unreadable;
        if (opened.error != ENOENT) read.reason = errorText(opened.error);
        return read;
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    std::string bytes;
    int error = fs.fstat(fd, info).error;
    if (error == 0 && !info.regular) error = EINVAL;
    if (error == 0) error = readToEnd(fs, fd, bytes);
    fs.close(fd);
    if (error != 0) {
        read.status = JournalLoad::Unreadable;
        read.reason = errorText(error);
        return read;
    }
    read.status = decodeJournal(bytes, read.journal, read.reason) ? JournalLoad::Loaded
                                                                  : JournalLoad::Damaged;
    return read;
}

UndoResult databaseBeforeCommand(const std::string& databasePath, std::string& before,
                                 std::string& now) {
    JournalRead read;
    UndoResult result;
    const int fd = openJournaled(databasePath, read, result);
    if (fd < 0) return result;
    now.clear();
    const int error = readToEnd(fileSystem(), fd, now);
    fileSystem().close(fd);
    if (error != 0) return outcome(UndoStatus::Failed, errorText(error));
    const auto images = earliestImages(read.journal);
    before = now;
    for (const auto& [offset, image] : images) {
        const auto at = static_cast<std::size_t>(offset);
        if (before.size() < at + RECORD) before.resize(at + RECORD, '\0');
        std::memcpy(before.data() + at, image->bytes.data(), RECORD);
    }
    before.resize(static_cast<std::size_t>(read.journal.header.sizeBefore), '\0');
    result = outcome(UndoStatus::Done, "");
    result.records = images.size();
    return result;
}

UndoResult undoLastCommand(const std::string& databasePath) {
    FileSystem& fs = fileSystem();
    JournalRead read;
    UndoResult result;
    const int fd = openJournaled(databasePath, read, result);
    if (fd < 0) return result;
    const auto images = earliestImages(read.journal);
    // The size cuts what a replaced database added and the padding of a
    // journaled fragment.
    int error = putBack(fd, images);
    if (error == 0) {
        error = fs.ftruncate(fd, static_cast<long long>(read.journal.header.sizeBefore)).error;
    }
    if (error == 0) error = fs.fsync(fd).error;
    fs.close(fd);
    if (error != 0) return outcome(UndoStatus::Failed, errorText(error));
    // Only once the database holds the old bytes for good.
    const FsResult removed = fs.unlink(undoJournalPath(databasePath));
    if (!removed.ok() && removed.error != ENOENT) {
        return outcome(UndoStatus::Failed, errorText(removed.error));
    }
    syncDirectoryOf(fs, databasePath);  // best effort: the journal is gone either way
    result = outcome(UndoStatus::Done, "");
    result.records = images.size();
    return result;
}
