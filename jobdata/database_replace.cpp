// Replaces the point database with an undo journal (see database_replace.h).
#include "jobdata/database_replace.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "jobdata/file_io.h"
#include "jobdata/file_system.h"
#include "jobdata/undo_journal_writer.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
// Before-images per batch, as a scan writes them.
constexpr std::size_t BATCH_RECORDS = 8192;

// Every record of the old database, the fragment padded with zeros.
int journalOldRecords(UndoJournalWriter& journal, std::string_view oldBytes) {
    JournalBatch batch;
    batch.reserve(BATCH_RECORDS);
    for (std::size_t at = 0; at < oldBytes.size(); at += RECORD) {
        const std::size_t length = std::min(RECORD, oldBytes.size() - at);
        batch.add(at, reinterpret_cast<const unsigned char*>(oldBytes.data()) + at, length);
        if (batch.size() == BATCH_RECORDS || at + RECORD >= oldBytes.size()) {
            if (!journal.append(batch.sealed())) return journal.error();
            batch.clear();
        }
    }
    return 0;
}

// The new file written and durable; its descriptor stays open for fstat.
int writeNewFile(std::string& temp, std::string_view newBytes, mode_t mode, FileInfo& info) {
    FileSystem& fs = fileSystem();
    const FsResult created = fs.createTemporary(temp);
    if (!created.ok()) return created.error;
    const int fd = static_cast<int>(created.value);
    int error = fs.fchmod(fd, mode).error;
    if (error == 0) error = writeAll(fs, fd, newBytes);
    if (error == 0) error = fs.fsync(fd).error;
    if (error == 0) error = fs.fstat(fd, info).error;
    const FsResult closed = fs.close(fd);
    if (error == 0) error = closed.error;
    return error;
}

}  // namespace

bool replaceDatabaseKeepingUndo(const std::string& path, std::string_view oldBytes,
                                std::string_view newBytes, const std::string& command,
                                std::string& error) {
    FileSystem& fs = fileSystem();
    FileInfo old;
    if (const FsResult stat = fs.stat(path, old); !stat.ok()) {
        error = errorText(stat.error);
        return false;
    }
    // A rename needs only the folder to be writable: a database the user
    // may not write is refused here, as a table file is.
    if (const int refused = fs.access(path, W_OK).error; refused == EACCES || refused == EPERM) {
        error = errorText(refused);
        return false;
    }
    std::string temp = path + ".tmpXXXXXX";
    FileInfo fresh;
    int failure = writeNewFile(temp, newBytes, old.mode, fresh);
    if (failure == 0) {
        JournalHeader header;
        header.command = command;
        header.time = static_cast<std::int64_t>(std::time(nullptr));
        header.sizeBefore = oldBytes.size();
        header.sizeAfter = newBytes.size();
        header.database = {fresh.device, fresh.inode};
        UndoJournalWriter journal(path);
        failure = journal.begin(header, old.mode) ? journalOldRecords(journal, oldBytes)
                                                  : journal.error();
    }
    if (failure == 0) failure = fs.rename(temp, path).error;
    if (failure != 0) {
        fs.unlink(temp);
        error = errorText(failure);
        return false;
    }
    syncDirectoryOf(fs, path);  // best effort: the rename is done either way
    return true;
}
