// The point database's write-back (see record_write_back.h).
#include "jobdata/record_write_back.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "jobdata/crc32.h"
#include "jobdata/file_system.h"
#include "jobdata/undo_journal_writer.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;

}  // namespace

RecordWriteBack::RecordWriteBack() = default;
RecordWriteBack::~RecordWriteBack() = default;

void RecordWriteBack::start(const WriteBackTarget& target,
                            std::unique_ptr<UndoJournalWriter> journal,
                            const std::string& undoCommand) {
    stop();
    target_ = target;
    journal_ = std::move(journal);
    undoCommand_ = undoCommand;
    seenEnd_ = target.size;
    failure_ = WriteBackFailure{};
    changed_ = 0;
    changedBefore_.assign(static_cast<std::size_t>(target.size) / RECORD, false);
}

void RecordWriteBack::stop() {
    journal_.reset();
    target_ = WriteBackTarget{};
    forgetKept();
    changedBefore_.clear();
}

void RecordWriteBack::sawFileUpTo(long long end) {
    if (end > seenEnd_) seenEnd_ = end;
}

void RecordWriteBack::keep(long long offset, const unsigned char* asRead,
                           const unsigned char* now) {
    if (target_.fd < 0 || failure_.failed() || std::memcmp(asRead, now, RECORD) == 0) return;
    if (offsets_.empty()) {
        // Whole at once: the largest database's records, 5 MB.
        offsets_.reserve(POINT_WRITE_BACK_RECORDS);
        bytes_.reserve(POINT_WRITE_BACK_RECORDS * RECORD);
        if (journal_) images_.reserve(POINT_WRITE_BACK_RECORDS);
    }
    const auto record = static_cast<std::size_t>(offset) / RECORD;
    if (record >= changedBefore_.size()) changedBefore_.resize(record + 1, false);
    if (changedBefore_[record]) {
        // Journaled already, with its bytes from before the command.
        journaledBefore_.push_back(offsets_.size());
    } else {
        changedBefore_[record] = true;
        ++changed_;
        if (journal_) images_.add(static_cast<std::uint64_t>(offset), asRead);
    }
    offsets_.push_back(offset);
    bytes_.insert(bytes_.end(), now, now + RECORD);
    sawFileUpTo(offset + static_cast<long long>(RECORD));
}

bool RecordWriteBack::fail(int error) {
    failure_.error = error != 0 ? error : EIO;
    forgetKept();
    return false;
}

bool RecordWriteBack::failShortened() {
    failure_.shortened = true;
    forgetKept();
    return false;
}

// Whether the database still reaches as far as the command has seen it;
// the size is in `size`, a failed call's errno in `error`.
bool RecordWriteBack::sizeHolds(long long& size, int& error) {
    FileInfo info;
    const FsResult stat = fileSystem().fstat(target_.fd, info);
    error = stat.error;
    size = info.size;
    return stat.ok() && info.size >= seenEnd_;
}

bool RecordWriteBack::writeBack() {
    if (failure_.failed()) return false;
    if (target_.fd < 0 || offsets_.empty()) return true;
    long long size = 0;
    int error = 0;
    if (!sizeHolds(size, error)) return error != 0 ? fail(error) : failShortened();
    if (!journalBatch(size)) return false;
    if (journal_ && !journaledBefore_.empty()) journal_->rewritingJournaled();
    // Taken again now that the journal stands: the size the records are
    // checked against is the file's as it is written.
    if (!sizeHolds(size, error)) return error != 0 ? fail(error) : failShortened();

    std::vector<WriteRun> runs;
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        addToRuns(runs, bytes_.data() + i * RECORD, RECORD, offsets_[i]);
    }
    FileSystem& fs = fileSystem();
    const StoreOutcome stored = storeRecordRuns(fs, target_.fd, runs, size, path_);
    failure_.wroteAny = failure_.wroteAny || stored.wroteAny;
    if (stored.pastEnd) return failShortened();
    if (stored.error != 0) return fail(stored.error);
    const FsResult synced = fs.fsync(target_.fd);
    if (!synced.ok()) return fail(synced.error);
    // The records stay written and undoable whatever the commit says.
    if (journal_ && !images_.empty()) journal_->commit(batchCrc());
    forgetKept();
    return true;
}

// Hands the before-images not journaled yet to the journal, in one call.
bool RecordWriteBack::journalBatch(long long size) {
    if (!journal_ || images_.empty()) return true;
    bool journaled;
    if (!journal_->started()) {
        // The command's first batch. It never changes the file's size.
        JournalHeader header;
        header.command = undoCommand_;
        header.time = static_cast<std::int64_t>(std::time(nullptr));
        header.sizeBefore = static_cast<std::uint64_t>(size);
        header.sizeAfter = static_cast<std::uint64_t>(size);
        header.database = target_.identity;
        journaled = journal_->begin(header, target_.mode, images_);
    } else {
        journaled = journal_->append(images_);
    }
    return journaled || fail(journal_->error());
}

// The CRC-32 of the new bytes of the batch's records, in its order: the
// records kept, less those journaled in an earlier batch.
std::uint32_t RecordWriteBack::batchCrc() const {
    const std::string_view all(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    if (journaledBefore_.empty()) return kyt::crc32(all);
    std::string batch;
    batch.reserve(bytes_.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        if (next < journaledBefore_.size() && journaledBefore_[next] == i) {
            ++next;
            continue;
        }
        batch.append(all.substr(i * RECORD, RECORD));
    }
    return kyt::crc32(batch);
}

void RecordWriteBack::forgetKept() {
    offsets_.clear();
    bytes_.clear();
    images_.clear();
    journaledBefore_.clear();
}
