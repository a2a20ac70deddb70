// Reads the undo journal back and applies it (see undo_journal.h).
#include "jobdata/undo_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;

std::string errorText(int error) {
    return std::strerror(error);
}

bool readAll(int fd, std::string& bytes) {
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

long long preadFully(int fd, unsigned char* into, std::size_t count, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd, into + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

bool pwriteFully(int fd, const unsigned char* from, std::size_t count, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pwrite(fd, from + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncDirectoryOf(const std::string& path) {
    const int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the journal is gone either way
    ::close(fd);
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
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result = errno == ENOENT ? outcome(UndoStatus::Refused, "the database is missing")
                                 : outcome(UndoStatus::Failed, errorText(errno));
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result = outcome(UndoStatus::Failed, errorText(errno));
    } else if (!S_ISREG(st.st_mode)) {
        result = outcome(UndoStatus::Refused, "the database is not a regular file");
    } else if (DatabaseIdentity{static_cast<std::uint64_t>(st.st_dev),
                                static_cast<std::uint64_t>(st.st_ino)} != header.database) {
        result = outcome(UndoStatus::Refused, "the database was replaced since the command");
    } else if (static_cast<std::uint64_t>(st.st_size) != header.sizeAfter) {
        result =
            outcome(UndoStatus::Refused, "the database changed its size since the command (" +
                                             std::to_string(header.sizeAfter) + " bytes then, " +
                                             std::to_string(st.st_size) + " now)");
    } else {
        return fd;
    }
    ::close(fd);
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

// Writes the images back, each run of adjacent records as one write.
bool putBack(int fd, const std::map<std::uint64_t, const BeforeImage*>& images) {
    std::vector<unsigned char> run;
    std::uint64_t runStart = 0;
    for (const auto& [offset, image] : images) {
        if (!run.empty() && runStart + run.size() != offset) {
            if (!pwriteFully(fd, run.data(), run.size(), runStart)) return false;
            run.clear();
        }
        if (run.empty()) runStart = offset;
        run.insert(run.end(), image->bytes.begin(), image->bytes.end());
    }
    return run.empty() || pwriteFully(fd, run.data(), run.size(), runStart);
}

}  // namespace

JournalRead readUndoJournal(const std::string& databasePath) {
    JournalRead read;
    const int fd =
        ::open(undoJournalPath(databasePath).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        read.status = errno == ENOENT ? JournalLoad::Missing : JournalLoad::Unreadable;
        if (errno != ENOENT) read.reason = errorText(errno);
        return read;
    }
    struct stat st;
    std::string bytes;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ok = false;
        errno = EINVAL;
    }
    ok = ok && readAll(fd, bytes);
    const int error = errno;
    ::close(fd);
    if (!ok) {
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
        const long long got = preadFully(fd, change.now.data(), RECORD, offset);
        if (got < 0) {
            result = outcome(UndoStatus::Failed, errorText(errno));
            break;
        }
        change.present = got == static_cast<long long>(RECORD);
        result.changes.push_back(change);
    }
    result.records = result.changes.size();
    ::close(fd);
    return result;
}

UndoResult undoLastCommand(const std::string& databasePath) {
    JournalRead read;
    UndoResult result;
    const int fd = openJournaled(databasePath, read, result);
    if (fd < 0) return result;
    const auto images = earliestImages(read.journal);
    const std::uint64_t sizeBefore = read.journal.header.sizeBefore;
    // The size cuts what a replaced database added and the padding of a
    // journaled fragment.
    const bool ok = putBack(fd, images) && ::ftruncate(fd, static_cast<off_t>(sizeBefore)) == 0 &&
                    ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) return outcome(UndoStatus::Failed, errorText(error));
    // Only once the database holds the old bytes for good.
    if (::unlink(undoJournalPath(databasePath).c_str()) != 0 && errno != ENOENT) {
        return outcome(UndoStatus::Failed, errorText(errno));
    }
    syncDirectoryOf(databasePath);
    result = outcome(UndoStatus::Done, "");
    result.records = images.size();
    return result;
}
