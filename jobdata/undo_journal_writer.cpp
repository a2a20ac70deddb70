// Writes a command's step of the history (see undo_journal_writer.h).
#include "jobdata/undo_journal_writer.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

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

// Keeps the offsets of a batch's entries (its chunk's payload) for the seal;
// their room is taken before (see addingWhile).
void UndoJournalWriter::add(std::string_view payload) {
    if (payload.size() < ENTRY) return;
    const std::size_t entries = payload.size() / ENTRY;
    for (std::size_t i = 0; i < entries; ++i) {
        std::uint64_t offset = 0;
        std::memcpy(&offset, payload.data() + i * ENTRY, 8);
        offsets_.push_back(offset);
    }
    uncommitted_ = entries;
    ++batches_;
}

// Undoes add() of the batch whose step failed.
void UndoJournalWriter::forgetLast(std::string_view payload) {
    if (payload.size() < ENTRY) return;
    offsets_.resize(offsets_.size() - payload.size() / ENTRY);
    uncommitted_ = 0;
    --batches_;
}

// What runs while a batch is made durable: its offsets kept (they are read
// from its room, which is the caller's once the sync begins), then the
// caller's work; nothing without work, and the offsets are kept at once.
// Their room is taken here, on the calling thread.
std::function<void()> UndoJournalWriter::addingWhile(std::string_view payload,
                                                     const std::function<void()>& whileSyncing,
                                                     bool& added) {
    offsets_.reserve(offsets_.size() + payload.size() / ENTRY);
    added = false;
    if (!whileSyncing) {
        add(payload);
        added = true;
        return {};
    }
    return [this, payload, &whileSyncing, &added] {
        add(payload);
        added = true;
        whileSyncing();
    };
}

bool UndoJournalWriter::begin(const JournalHeader& header, unsigned mode,
                              std::string_view firstBatch) {
    return beginWith(header, mode, imagesPayload(firstBatch));
}

bool UndoJournalWriter::begin(const JournalHeader& header, unsigned mode,
                              const JournalBatch& firstBatch,
                              const std::function<void()>& whileSyncing) {
    return beginWith(header, mode, firstBatch.entries(), whileSyncing);
}

bool UndoJournalWriter::append(std::string_view batch) {
    return appendPayload(imagesPayload(batch));
}

bool UndoJournalWriter::append(const JournalBatch& batch,
                               const std::function<void()>& whileSyncing) {
    return appendPayload(batch.entries(), whileSyncing);
}

bool UndoJournalWriter::beginWith(const JournalHeader& header, unsigned mode,
                                  std::string_view payload,
                                  const std::function<void()>& whileSyncing) {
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
    // The images go to the file from the batch itself, not copied.
    const std::string head = encodeStepHeader(step);
    const std::string chunkHead =
        payload.empty() ? std::string() : stepChunkHead('B', payload.size());
    const std::string chunkTail = payload.empty() ? std::string() : stepChunkTail(payload);
    const std::string_view pieces[] = {head, chunkHead, payload, chunkTail};
    int fd = -1;
    bool added = false;
    const std::function<void()> adding = addingWhile(payload, whileSyncing, added);
    const int error = createStep(folder_, pieces, mode, number_, fd, nullptr, nullptr, adding);
    if (error != 0) {
        if (added) forgetLast(payload);
        return fail(error);
    }
    fd_ = fd;
    return true;
}

bool UndoJournalWriter::appendPayload(std::string_view payload,
                                      const std::function<void()>& whileSyncing) {
    if (error_ != 0) return false;
    if (fd_ < 0) return fail(EINVAL);
    if (payload.empty()) return true;
    FileSystem& fs = fileSystem();
    int error = writeAll(fs, fd_, stepChunkHead('B', payload.size()));
    if (error == 0) error = writeAll(fs, fd_, payload);
    if (error == 0) error = writeAll(fs, fd_, stepChunkTail(payload));
    if (error != 0) return fail(error);
    // In the step now, durable or not.
    bool added = false;
    const std::function<void()> adding = addingWhile(payload, whileSyncing, added);
    error = syncWhile([&] { return fileSystem().fsync(fd_).error; }, adding);
    return error == 0 || fail(error);
}

bool UndoJournalWriter::commit(std::uint32_t afterCrc) {
    if (error_ != 0) return false;
    if (fd_ < 0 || uncommitted_ == 0) return true;
    const std::string chunk =
        encodeStepChunk('C', commitPayload(afterCrc, static_cast<std::uint32_t>(uncommitted_)));
    uncommitted_ = 0;
    const int error = writeAll(fileSystem(), fd_, chunk);
    if (error != 0) return fail(error);
    committedCrc_ = afterCrc;
    return true;
}

// The seal's CRC without reading the records back: the step's one batch,
// committed, in the order of its offsets, is what its commit's CRC covers.
bool UndoJournalWriter::sealFromCommit(std::uint32_t& crc) const {
    if (batches_ != 1 || uncommitted_ != 0 || !committedCrc_ || rewritten_) return false;
    if (std::adjacent_find(offsets_.begin(), offsets_.end(), std::greater_equal<>()) !=
        offsets_.end()) {
        return false;
    }
    crc = *committedCrc_;
    return true;
}

void UndoJournalWriter::close() {
    if (fd_ < 0) return;
    FileSystem& fs = fileSystem();
    // The seal: the journaled records as they are now in the database the
    // step was made for. Without it (a command killed or failed before),
    // undo puts the records back without that check; after a failed write
    // nothing follows the bytes it may have left.
    std::uint32_t committed = 0;
    const bool fromCommit = sealFromCommit(committed);
    // One batch is in file order already.
    if (!std::is_sorted(offsets_.begin(), offsets_.end()))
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
            (fromCommit || readRecordsAt(db, offsets_, records) == 0)) {
            const std::uint32_t crc = fromCommit ? committed : kyt::crc32(records);
            writeAll(fs, fd_, encodeStepChunk('S', sealPayload(crc, offsets_.size())));
        }
        fs.close(db);
    }
    fs.close(fd_);
    fd_ = -1;
    trimHistory(folder_, number_);
    // Under the command's lock no import runs: what a killed one left goes.
    kyt::removeSaveLeftovers(databasePath_);
}
