// Writes the undo journal of one command (see undo_journal_writer.h).
#include "jobdata/undo_journal_writer.h"

#include <fcntl.h>

#include <cerrno>

#include "jobdata/file_io.h"
#include "jobdata/file_system.h"

UndoJournalWriter::UndoJournalWriter(const std::string& databasePath)
    : path_(undoJournalPath(databasePath)) {}

UndoJournalWriter::~UndoJournalWriter() {
    close();
}

bool UndoJournalWriter::fail(int error) {
    error_ = error != 0 ? error : EIO;
    return false;
}

bool UndoJournalWriter::begin(const JournalHeader& header, unsigned mode,
                              std::string_view firstBatch) {
    if (error_ != 0) return false;
    if (fd_ >= 0) return fail(EINVAL);
    FileSystem& fs = fileSystem();
    // One name of its own: the database is held by one command at a time,
    // and a leftover of a killed command is simply written over.
    const std::string fresh = path_ + ".new";
    const auto fileMode = static_cast<mode_t>(mode & 0666);
    const FsResult opened =
        fs.open(fresh, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (!opened.ok()) return fail(opened.error);
    const int fd = static_cast<int>(opened.value);
    int error = fs.fchmod(fd, fileMode).error;
    if (error == 0) error = writeAll(fs, fd, encodeJournalHeader(header));
    if (error == 0) error = writeAll(fs, fd, firstBatch);
    if (error == 0) error = fs.fsync(fd).error;
    if (error == 0) error = fs.rename(fresh, path_).error;
    if (error != 0) {
        fs.close(fd);
        fs.unlink(fresh);
        return fail(error);
    }
    fd_ = fd;
    // The new name must last before any record is overwritten.
    error = syncDirectoryOf(fs, path_);
    return error == 0 || fail(error);
}

bool UndoJournalWriter::append(std::string_view batch) {
    if (error_ != 0) return false;
    if (fd_ < 0) return fail(EINVAL);
    if (batch.empty()) return true;
    int error = writeAll(fileSystem(), fd_, batch);
    if (error == 0) error = fileSystem().fsync(fd_).error;
    return error == 0 || fail(error);
}

bool UndoJournalWriter::commit(std::uint32_t afterCrc) {
    // The journal keeps before-images only: a batch is taken back from them
    // whether or not it was committed.
    (void)afterCrc;
    return error_ == 0;
}

void UndoJournalWriter::close() {
    if (fd_ >= 0) fileSystem().close(fd_);
    fd_ = -1;
}
