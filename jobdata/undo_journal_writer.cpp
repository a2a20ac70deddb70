// Writes a command's step of the history (see undo_journal_writer.h).
#include "jobdata/undo_journal_writer.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "jobdata/crc32.h"
#include "jobdata/file_io.h"
#include "jobdata/file_system.h"
#include "jobdata/history_store.h"
#include "jobdata/table_format_disk.h"

namespace {

constexpr std::size_t ENTRY = 8 + POINT_RECORD_SIZE;

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

UndoJournalWriter::UndoJournalWriter(const std::string& databasePath)
    : databasePath_(databasePath), folder_(historyFolderOf(databasePath)) {}

UndoJournalWriter::~UndoJournalWriter() {
    close();
}

bool UndoJournalWriter::fail(int error) {
    error_ = error != 0 ? error : EIO;
    return false;
}

// Keeps the offsets of a sealed batch's entries for the seal.
bool UndoJournalWriter::add(std::string_view batch) {
    if (batch.size() < 8 + ENTRY) return true;
    const std::size_t entries = (batch.size() - 8) / ENTRY;
    for (std::size_t i = 0; i < entries; ++i) {
        std::uint64_t offset = 0;
        std::memcpy(&offset, batch.data() + 4 + i * ENTRY, 8);
        offsets_.push_back(offset);
    }
    uncommitted_ = entries;
    return true;
}

bool UndoJournalWriter::begin(const JournalHeader& header, unsigned mode,
                              std::string_view firstBatch) {
    if (error_ != 0) return false;
    if (fd_ >= 0) return fail(EINVAL);
    header_ = header;
    StepHeader step;
    step.kind = StepKind::Records;
    step.time = header.time;
    step.sizeBefore = header.sizeBefore;
    step.sizeAfter = header.sizeAfter;
    step.before = header.database;
    step.after = header.database;
    step.command = header.command;
    step.file = baseName(databasePath_);
    const std::string bytes = encodeStepHeader(step) + imagesChunk('B', firstBatch);
    int fd = -1;
    const int error = createStep(folder_, bytes, mode, number_, fd);
    if (error != 0) return fail(error);
    fd_ = fd;
    add(firstBatch);
    return true;
}

bool UndoJournalWriter::append(std::string_view batch) {
    if (error_ != 0) return false;
    if (fd_ < 0) return fail(EINVAL);
    const std::string chunk = imagesChunk('B', batch);
    if (chunk.empty()) return true;
    int error = writeAll(fileSystem(), fd_, chunk);
    if (error != 0) return fail(error);
    // In the step now, durable or not.
    add(batch);
    error = fileSystem().fsync(fd_).error;
    return error == 0 || fail(error);
}

bool UndoJournalWriter::commit(std::uint32_t afterCrc) {
    if (error_ != 0) return false;
    if (fd_ < 0 || uncommitted_ == 0) return true;
    const std::string chunk =
        encodeStepChunk('C', commitPayload(afterCrc, static_cast<std::uint32_t>(uncommitted_)));
    uncommitted_ = 0;
    const int error = writeAll(fileSystem(), fd_, chunk);
    return error == 0 || fail(error);
}

void UndoJournalWriter::close() {
    if (fd_ < 0) return;
    FileSystem& fs = fileSystem();
    // The seal: the journaled records as they are now in the database the
    // step was made for. Without it (a command killed or failed before),
    // undo puts the records back without that check; after a failed write
    // nothing follows the bytes it may have left.
    std::sort(offsets_.begin(), offsets_.end());
    offsets_.erase(std::unique(offsets_.begin(), offsets_.end()), offsets_.end());
    const FsResult opened =
        error_ != 0 ? FsResult::failure(error_)
                    : fs.open(databasePath_, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (opened.ok()) {
        const int db = static_cast<int>(opened.value);
        FileInfo info;
        std::string records;
        if (fs.fstat(db, info).ok() &&
            DatabaseIdentity{info.device, info.inode} == header_.database &&
            static_cast<std::uint64_t>(info.size) == header_.sizeAfter &&
            readRecordsAt(db, offsets_, records) == 0) {
            writeAll(fs, fd_,
                     encodeStepChunk('S', sealPayload(kyt::crc32(records), offsets_.size())));
        }
        fs.close(db);
    }
    fs.close(fd_);
    fd_ = -1;
    trimHistory(folder_, number_);
    // Under the command's lock no import runs: what a killed one left goes.
    kyt::removeSaveLeftovers(databasePath_);
}
