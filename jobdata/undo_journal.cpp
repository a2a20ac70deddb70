// Reads the undo journal back and applies it (see undo_journal.h).
#include "jobdata/undo_journal.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "jobdata/file_system.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;

// Reads the rest of the file; the errno of a failure, or 0.
int readAll(int fd, std::string& bytes) {
    FileSystem& fs = fileSystem();
    char chunk[65536];
    for (;;) {
        const FsResult got = fs.read(fd, chunk, sizeof chunk);
        if (!got.ok()) return got.error;
        if (got.value == 0) return 0;
        bytes.append(chunk, static_cast<std::size_t>(got.value));
    }
}

// The bytes read (fewer at the end of the file), or -1 with `error` set.
long long preadFully(int fd, unsigned char* into, std::size_t count, std::uint64_t offset,
                     int& error) {
    FileSystem& fs = fileSystem();
    std::size_t got = 0;
    while (got < count) {
        const FsResult n =
            fs.pread(fd, into + got, count - got, static_cast<long long>(offset + got));
        if (!n.ok()) {
            error = n.error;
            return -1;
        }
        if (n.value == 0) break;
        got += static_cast<std::size_t>(n.value);
    }
    return static_cast<long long>(got);
}

// The errno of the failure, or 0.
int pwriteFully(int fd, const unsigned char* from, std::size_t count, std::uint64_t offset) {
    FileSystem& fs = fileSystem();
    std::size_t done = 0;
    while (done < count) {
        const FsResult n =
            fs.pwrite(fd, from + done, count - done, static_cast<long long>(offset + done));
        if (!n.ok()) return n.error;
        if (n.value <= 0) return ENOSPC;
        done += static_cast<std::size_t>(n.value);
    }
    return 0;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncDirectoryOf(const std::string& path) {
    FileSystem& fs = fileSystem();
    const FsResult folder = fs.openDirectory(directoryOf(path));
    if (!folder.ok()) return;
    fs.fsync(static_cast<int>(folder.value));  // best effort: the journal is gone either way
    fs.close(static_cast<int>(folder.value));
}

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
    std::vector<unsigned char> run;
    std::uint64_t runStart = 0;
    for (const auto& [offset, image] : images) {
        if (!run.empty() && runStart + run.size() != offset) {
            if (const int error = pwriteFully(fd, run.data(), run.size(), runStart)) return error;
            run.clear();
        }
        if (run.empty()) runStart = offset;
        run.insert(run.end(), image->bytes.begin(), image->bytes.end());
    }
    return run.empty() ? 0 : pwriteFully(fd, run.data(), run.size(), runStart);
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
    if (error == 0) error = readAll(fd, bytes);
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

UndoResult journalChanges(const std::string& databasePath) {
    JournalRead read;
    UndoResult result;
    const int fd = openJournaled(databasePath, read, result);
    if (fd < 0) return result;
    result = outcome(UndoStatus::Done, "");
    for (const auto& [offset, image] : earliestImages(read.journal)) {
        JournaledRecord change;
        change.offset = offset;
        change.before = image->bytes;
        int error = 0;
        const long long got = preadFully(fd, change.now.data(), RECORD, offset, error);
        if (got < 0) {
            result = outcome(UndoStatus::Failed, errorText(error));
            break;
        }
        change.present = got == static_cast<long long>(RECORD);
        result.changes.push_back(change);
    }
    result.records = result.changes.size();
    fileSystem().close(fd);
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
    syncDirectoryOf(databasePath);
    result = outcome(UndoStatus::Done, "");
    result.records = images.size();
    return result;
}
