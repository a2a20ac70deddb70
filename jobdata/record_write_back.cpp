// The point database's write-back (see record_write_back.h).
#include "jobdata/record_write_back.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "jobdata/byte_difference.h"
#include "jobdata/crc32.h"
#include "jobdata/file_system.h"
#include "jobdata/undo_journal_writer.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
// The fewest journaled records whose new bytes are made on a thread of
// their own while the journal is fsynced: below, the thread costs more.
constexpr std::size_t OVERLAPPED_FROM = 8192;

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
        images_.reserve(POINT_WRITE_BACK_RECORDS);
        // A command's changes are some ten bytes a record (a chainage and
        // an offset); more grow the room.
        changes_.reserve(POINT_WRITE_BACK_RECORDS * 16);
    }
    const auto record = static_cast<std::size_t>(offset) / RECORD;
    if (record >= changedBefore_.size()) changedBefore_.resize(record + 1, false);
    if (changedBefore_[record]) {
        // Journaled already, with its bytes from before the command.
        journaledBefore_.push_back(offsets_.size());
        again_.insert(again_.end(), now, now + RECORD);
    } else {
        changedBefore_[record] = true;
        ++changed_;
        images_.add(static_cast<std::uint64_t>(offset), asRead);
        keepChange(asRead, now);
    }
    offsets_.push_back(offset);
    sawFileUpTo(offset + static_cast<long long>(RECORD));
}

// The bytes from the first that differs to the last, with where they lie.
void RecordWriteBack::keepChange(const unsigned char* asRead, const unsigned char* now) {
    const std::size_t first = firstDifference(asRead, now, RECORD);
    const std::size_t end = endOfDifference(asRead, now, RECORD);
    changes_.push_back(static_cast<unsigned char>(first));
    changes_.push_back(static_cast<unsigned char>(end - first));
    changes_.insert(changes_.end(), now + first, now + end);
}

// The images' room, once they are in the step, turned into the new bytes
// of their records: each record's old bytes with its change put in.
const unsigned char* RecordWriteBack::newBytesInPlace(std::size_t& count) {
    count = images_.size();
    unsigned char* records = images_.recordsInPlace();
    const unsigned char* change = changes_.data();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t first = change[0];
        const std::size_t length = change[1];
        std::memcpy(records + i * RECORD + first, change + 2, length);
        change += 2 + length;
    }
    return records;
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

    // The records' new bytes, in file order: those journaled now from the
    // images' room, those journaled before from their own; and the CRC-32
    // the commit gives of the batch's. Made while the journal's batch is
    // made durable, where it is large enough to be worth a thread, as they
    // reach no file.
    NewRecords made;
    made.runs.reserve(offsets_.size());  // no allocation on the other thread
    bool prepared = false;
    const auto prepare = [&] {
        makeNewRecords(made);
        prepared = true;
    };
    const bool overlapped = images_.size() >= OVERLAPPED_FROM;
    if (!journalBatch(size, overlapped ? std::function<void()>(prepare) : std::function<void()>()))
        return false;
    if (!prepared) prepare();
    if (journal_ && !journaledBefore_.empty()) journal_->rewritingJournaled();
    // Taken again now that the journal stands: the size the records are
    // checked against is the file's as it is written.
    if (!sizeHolds(size, error)) return error != 0 ? fail(error) : failShortened();

    FileSystem& fs = fileSystem();
    const StoreOutcome stored = storeRecordRuns(fs, target_.fd, made.runs, size, path_);
    failure_.wroteAny = failure_.wroteAny || stored.wroteAny;
    if (stored.pastEnd) return failShortened();
    if (stored.error != 0) return fail(stored.error);
    const FsResult synced = fs.fsync(target_.fd);
    if (!synced.ok()) return fail(synced.error);
    // The records stay written and undoable whatever the commit says.
    if (journal_ && made.count > 0) journal_->commit(made.crc);
    forgetKept();
    return true;
}

void RecordWriteBack::makeNewRecords(NewRecords& made) {
    const unsigned char* records = newBytesInPlace(made.count);
    std::size_t next = 0;
    std::size_t image = 0;
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        const unsigned char* from = nullptr;
        if (next < journaledBefore_.size() && journaledBefore_[next] == i) {
            from = again_.data() + next * RECORD;
            ++next;
        } else {
            from = records + image * RECORD;
            ++image;
        }
        addToRuns(made.runs, from, RECORD, offsets_[i]);
    }
    // The commit's CRC covers the batch's records, in its order.
    if (journal_ && made.count > 0) {
        made.crc = kyt::crc32(
            std::string_view(reinterpret_cast<const char*>(records), made.count * RECORD));
    }
}

// Hands the before-images not journaled yet to the journal, in one call;
// `whileSyncing` (when given) runs while they are made durable.
bool RecordWriteBack::journalBatch(long long size, const std::function<void()>& whileSyncing) {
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
        journaled = journal_->begin(header, target_.mode, images_, whileSyncing);
    } else {
        journaled = journal_->append(images_, whileSyncing);
    }
    return journaled || fail(journal_->error());
}

void RecordWriteBack::forgetKept() {
    offsets_.clear();
    images_.clear();
    changes_.clear();
    again_.clear();
    journaledBefore_.clear();
}
