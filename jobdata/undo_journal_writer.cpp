// Writes the undo journal of one command (see undo_journal_writer.h).
#include "jobdata/undo_journal_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <utility>

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool syncDirectoryOf(const std::string& path) {
    const int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

}  // namespace

UndoJournalWriter::UndoJournalWriter(std::string databasePath, std::string command)
    : path_(undoJournalPath(databasePath)), command_(std::move(command)) {}

UndoJournalWriter::~UndoJournalWriter() {
    close();
}

bool UndoJournalWriter::fail() {
    error_ = errno != 0 ? errno : EIO;
    return false;
}

bool UndoJournalWriter::start(std::uint64_t size, const DatabaseIdentity& database, unsigned mode) {
    JournalHeader header;
    header.command = command_;
    header.time = static_cast<std::int64_t>(std::time(nullptr));
    header.sizeBefore = size;
    header.sizeAfter = size;
    header.database = database;
    // One name of its own: the database is held by one command at a time,
    // and a leftover of a killed command is simply written over.
    const std::string fresh = path_ + ".new";
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(mode & 0666));
    if (fd < 0) return fail();
    // The journal holds the database's bytes: it is no more open to others.
    const bool ok = ::fchmod(fd, static_cast<mode_t>(mode & 0666)) == 0 &&
                    writeAll(fd, encodeJournalHeader(header)) && ::fsync(fd) == 0 &&
                    ::rename(fresh.c_str(), path_.c_str()) == 0 && syncDirectoryOf(path_);
    if (!ok) {
        fail();
        ::close(fd);
        ::unlink(fresh.c_str());
        return false;
    }
    fd_ = fd;
    return true;
}

bool UndoJournalWriter::append(std::span<const BeforeImage> images, std::uint64_t size,
                               const DatabaseIdentity& database, unsigned mode) {
    if (error_ != 0) return false;
    if (images.empty()) return true;
    if (fd_ < 0 && !start(size, database, mode)) return false;
    if (!writeAll(fd_, encodeJournalBatch(images)) || ::fsync(fd_) != 0) return fail();
    return true;
}

void UndoJournalWriter::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
