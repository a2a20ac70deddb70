// Writes the undo journal of one command (see undo_journal_writer.h).
#include "jobdata/undo_journal_writer.h"

#include <fcntl.h>

#include <cerrno>
#include <ctime>
#include <utility>

#include "jobdata/file_system.h"

namespace {

// The errno of the failure, 0 when all was written.
int writeAll(int fd, std::string_view bytes) {
    FileSystem& fs = fileSystem();
    while (!bytes.empty()) {
        const FsResult put = fs.write(fd, bytes.data(), bytes.size());
        if (!put.ok()) return put.error;
        if (put.value <= 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(put.value));
    }
    return 0;
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int syncDirectoryOf(const std::string& path) {
    FileSystem& fs = fileSystem();
    const FsResult folder = fs.openDirectory(directoryOf(path));
    if (!folder.ok()) return folder.error;
    const FsResult synced = fs.fsync(static_cast<int>(folder.value));
    fs.close(static_cast<int>(folder.value));
    return synced.error;
}

}  // namespace

UndoJournalWriter::UndoJournalWriter(std::string databasePath, std::string command)
    : path_(undoJournalPath(databasePath)), command_(std::move(command)) {}

UndoJournalWriter::~UndoJournalWriter() {
    close();
}

bool UndoJournalWriter::fail(int error) {
    error_ = error != 0 ? error : EIO;
    return false;
}

bool UndoJournalWriter::start(std::uint64_t size, const DatabaseIdentity& database, unsigned mode) {
    JournalHeader header;
    header.command = command_;
    header.time = static_cast<std::int64_t>(std::time(nullptr));
    header.sizeBefore = size;
    header.sizeAfter = size;
    header.database = database;
    FileSystem& fs = fileSystem();
    // One name of its own: the database is held by one command at a time,
    // and a leftover of a killed command is simply written over.
    const std::string fresh = path_ + ".new";
    const auto fileMode = static_cast<mode_t>(mode & 0666);
    const FsResult opened =
        fs.open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (!opened.ok()) return fail(opened.error);
    const int fd = static_cast<int>(opened.value);
    // The journal holds the database's bytes: it is no more open to others.
    int error = fs.fchmod(fd, fileMode).error;
    if (error == 0) error = writeAll(fd, encodeJournalHeader(header));
    if (error == 0) error = fs.fsync(fd).error;
    if (error == 0) error = fs.rename(fresh, path_).error;
    if (error != 0) {
        fs.close(fd);
        fs.unlink(fresh);
        return fail(error);
    }
    fd_ = fd;
    // The new name must last before any record is overwritten.
    error = syncDirectoryOf(path_);
    return error == 0 || fail(error);
}

bool UndoJournalWriter::append(std::span<const BeforeImage> images, std::uint64_t size,
                               const DatabaseIdentity& database, unsigned mode) {
    if (error_ != 0) return false;
    if (images.empty()) return true;
    if (fd_ < 0 && !start(size, database, mode)) return false;
    int error = writeAll(fd_, encodeJournalBatch(images));
    if (error == 0) error = fileSystem().fsync(fd_).error;
    return error == 0 || fail(error);
}

void UndoJournalWriter::close() {
    if (fd_ >= 0) fileSystem().close(fd_);
    fd_ = -1;
}
