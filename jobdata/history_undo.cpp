// Undo and redo of the job's history (see history_undo.h).
#include "jobdata/history_undo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "jobdata/crc32.h"
#include "jobdata/file_io.h"
#include "jobdata/file_lock.h"
#include "jobdata/file_system.h"
#include "jobdata/little_endian.h"
#include "jobdata/undo_journal_writer.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
constexpr int DATABASE_FLAGS = O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
constexpr int KEPT_FLAGS = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

StepOutcome outcome(UndoStatus status, std::string reason) {
    StepOutcome result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

std::string recordText(std::uint64_t offset) {
    return "record " + std::to_string(offset / RECORD + 1);
}

// The step an undo journal of an earlier version gives.
DecodedStep stepOfJournal(const DecodedJournal& journal, const std::string& file) {
    DecodedStep step;
    step.header.kind = StepKind::Records;
    step.header.command = journal.header.command;
    step.header.file = file;
    step.header.time = journal.header.time;
    step.header.sizeBefore = journal.header.sizeBefore;
    step.header.sizeAfter = journal.header.sizeAfter;
    step.header.before = journal.header.database;
    step.header.after = journal.header.database;
    step.before = journal.images;
    step.batches = journal.batches;
    step.tornBytes = journal.tornBytes;
    return step;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool exists(const std::string& path, FileInfo& info) {
    return fileSystem().stat(path, info).ok();
}

bool sameFile(const FileInfo& a, const DatabaseIdentity& b) {
    return a.device == b.device && a.inode == b.inode;
}

// Records handled at a time: what a batch of them holds stays within some
// hundred KiB whatever the step's size.
constexpr std::size_t BATCH_RECORDS = 1024;
// Records written at a time: a stretch of adjacent ones up to this many is
// one write.
constexpr std::size_t WRITE_RECORDS = 4096;
const std::vector<ImageSpan> NO_SPANS;
const std::vector<ChangeSpan> NO_CHANGES;
const std::vector<RecordRun> NO_RUNS;
// An image as a step holds it: the record's offset, then its bytes.
constexpr std::size_t IMAGE_ENTRY = 8 + RECORD;

// What a batch of the step's records holds besides their offsets and the
// database's bytes.
enum class BatchImages { None, Earliest, EarliestAndAfter };

// The step's records a batch at a time, in the order of their offsets:
// each one's earliest image, its after-image when the step keeps them, and
// what the database holds there now (cut at the file's end, as
// readRecordsAt gives it).
class RecordBatches {
public:
    RecordBatches(StepSource& source, const DecodedStep& step, int fd,
                  BatchImages images = BatchImages::EarliestAndAfter)
        : earliest_(source, step.earliestSpans),
          after_(source, images == BatchImages::EarliestAndAfter ? step.afterSpans : NO_SPANS),
          changes_(source, images == BatchImages::EarliestAndAfter ? step.changeSpans : NO_CHANGES),
          changed_(images == BatchImages::EarliestAndAfter && !step.changeSpans.empty()),
          runs_(images == BatchImages::None ? step.earliestRuns : NO_RUNS),
          fd_(fd),
          images_(images != BatchImages::None) {}

    // The next batch; false at the end, or when a read failed (error()).
    bool next() {
        offsets_.clear();
        afterBytes_.clear();
        entries_ = nullptr;
        // The offsets alone, from the runs the step keeps of them.
        for (; !runs_.empty() && run_ < runs_.size() && offsets_.size() < BATCH_RECORDS;) {
            offsets_.push_back(runs_[run_].offset + inRun_ * RECORD);
            if (++inRun_ == runs_[run_].records) {
                ++run_;
                inRun_ = 0;
            }
        }
        // Else the earliest images where the step holds them, not copied;
        // a batch cut short by the end of a stretch of them (a step whose
        // records were journaled out of order) is gathered in room of its
        // own, so that scattered records are still read many at a time.
        std::size_t count = 0;
        if (runs_.empty() && earliest_.nextEntries(BATCH_RECORDS, entries_, count) &&
            count < BATCH_RECORDS) {
            gathered_.assign(entries_, entries_ + count * IMAGE_ENTRY);
            const unsigned char* more = nullptr;
            std::size_t taken = 0;
            while (count < BATCH_RECORDS &&
                   earliest_.nextEntries(BATCH_RECORDS - count, more, taken)) {
                gathered_.insert(gathered_.end(), more, more + taken * IMAGE_ENTRY);
                count += taken;
            }
            entries_ = gathered_.data();
        }
        if (runs_.empty()) {
            for (std::size_t i = 0; i < count; ++i) {
                offsets_.push_back(kyt::loadLittleEndian<8>(entries_ + i * IMAGE_ENTRY));
            }
        }
        for (std::size_t i = 0; images_ && i < count; ++i) {
            ImageEntry after;
            if (after_.next(after)) {
                afterBytes_.append(reinterpret_cast<const char*>(after.bytes), RECORD);
            } else if (changed_) {
                // Kept as changes of the earliest image.
                std::array<unsigned char, RECORD> bytes;
                std::memcpy(bytes.data(), earliest(i), RECORD);
                if (changes_.next(bytes.data())) {
                    afterBytes_.append(reinterpret_cast<const char*>(bytes.data()), RECORD);
                }
            }
        }
        error_ = earliest_.error() != 0 ? earliest_.error()
                 : after_.error() != 0  ? after_.error()
                                        : changes_.error();
        if (error_ == 0 && fd_ >= 0 && !offsets_.empty()) {
            error_ = readRecordsAt(fd_, offsets_, current_);
        }
        return error_ == 0 && !offsets_.empty();
    }
    std::size_t size() const { return offsets_.size(); }
    std::uint64_t offset(std::size_t i) const { return offsets_[i]; }
    // Only with images.
    const unsigned char* earliest(std::size_t i) const { return entries_ + i * IMAGE_ENTRY + 8; }
    // nullptr for a record without an after-image.
    const unsigned char* after(std::size_t i) const {
        return (i + 1) * RECORD <= afterBytes_.size()
                   ? reinterpret_cast<const unsigned char*>(afterBytes_.data()) + i * RECORD
                   : nullptr;
    }
    // What of record i the database holds: all of it, a part at the file's
    // end, or nothing past it.
    std::string_view current(std::size_t i) const {
        const std::size_t at = i * RECORD;
        if (at >= current_.size()) return {};
        return std::string_view(current_).substr(at, RECORD);
    }
    // The batch's records as the database holds them, one after another.
    std::string_view currentBytes() const { return current_; }
    int error() const { return error_; }

private:
    ImageCursor earliest_;
    ImageCursor after_;
    ChangeReader changes_;
    bool changed_;  // the after-images kept as changes
    const std::vector<RecordRun>& runs_;
    std::size_t run_ = 0;
    std::uint64_t inRun_ = 0;
    int fd_;
    bool images_;
    std::vector<std::uint64_t> offsets_;
    const unsigned char* entries_ = nullptr;  // of the batch, in the earliest cursor's piece
    std::vector<unsigned char> gathered_;     // or here
    std::string afterBytes_;
    std::string current_;
    int error_ = 0;
};

bool holds(std::string_view current, const unsigned char* image) {
    return current.size() == RECORD && std::memcmp(current.data(), image, RECORD) == 0;
}

// Whether every byte of the record is that of one image or the other: a
// write killed inside a record (at a page of the file) leaves the start of
// one and the end of the other.
bool bytesOfEither(std::string_view current, const unsigned char* one, const unsigned char* other) {
    if (current.size() != RECORD) return false;
    for (std::size_t b = 0; b < RECORD; ++b) {
        const auto byte = static_cast<unsigned char>(current[b]);
        if (byte != one[b] && byte != other[b]) return false;
    }
    return true;
}

// What undo decides about a record step, fed its records one after another
// in the order of their offsets: the file first, then each record, then the
// end. Each gives the reason it is refused, or "".
class RefusalCheck {
public:
    RefusalCheck(const DecodedStep& step, StepDirection direction)
        : step_(step), header_(step.header), undo_(direction == StepDirection::Undo) {}

    std::string file(std::uint64_t size, DatabaseIdentity identity) {
        size_ = size;
        if (identity != header_.after) return "the database was replaced since the command";
        const std::uint64_t expected = undo_ ? header_.sizeAfter : header_.sizeBefore;
        if (begun() ? size != header_.sizeBefore && size != header_.sizeAfter : size != expected) {
            return "the database changed its size since the command (" + std::to_string(expected) +
                   " bytes then, " + std::to_string(size) + " now)";
        }
        return "";
    }

    // Record `offset` with its earliest image, its after-image (nullptr
    // when the step keeps none) and what of it the database holds now.
    std::string record(std::uint64_t offset, const unsigned char* earliest,
                       const unsigned char* after, std::string_view current) {
        if (begun()) {
            // Half-way: each record holds its old bytes or its new ones, or
            // (cut by a kill inside it) some of each.
            const bool either = holds(current, earliest) ||
                                (after != nullptr && bytesOfEither(current, earliest, after));
            // A fragment is compared by what of it the file holds.
            if (!either && offset + RECORD <= std::min(size_, header_.sizeBefore)) {
                return recordText(offset) + " holds neither its bytes before the step nor after it";
            }
            return "";
        }
        if (undo_ && step_.afterCount == 0) return "";  // the seal's checksum, at the end
        const unsigned char* want = undo_ ? after : earliest;
        if (want == nullptr || offset + RECORD > size_) return "";  // a fragment: cut by the size
        if (!holds(current, want)) {
            return recordText(offset) + " was changed since the step was " +
                   (undo_ ? "made" : "taken back");
        }
        return "";
    }

    // The bytes of the records so far, one after another, for the seal's
    // checksum: given a batch at a time, before or after its records.
    void current(std::string_view bytes) { crc_ = kyt::crc32(crc_, bytes); }

    // Whether the records' images take part, or only their bytes now (an
    // undo checked against the seal); and whether their after-images do
    // (a redo not begun compares with the earliest ones alone).
    bool needsImages() const { return begun() || !undo_ || step_.afterCount > 0; }
    bool needsAfterImages() const { return begun() || (undo_ && step_.afterCount > 0); }

    std::string end() const {
        if (!begun() && undo_ && step_.afterCount == 0 && step_.sealed && crc_ != step_.sealCrc) {
            return "records the step changed were changed since (their checksum differs)";
        }
        return "";
    }

private:
    bool begun() const {
        return step_.state == StepState::UndoBegun || step_.state == StepState::RedoBegun;
    }

    const DecodedStep& step_;
    const StepHeader& header_;
    bool undo_;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};

// Writes images as they come, laid one after another in a room of
// WRITE_RECORDS records, each run of adjacent records as one write.
class ImageWriter {
public:
    explicit ImageWriter(int fd) : fd_(fd) { room_.resize(WRITE_RECORDS * RECORD); }
    int add(std::uint64_t offset, const unsigned char* bytes) {
        if (held_ == WRITE_RECORDS) {
            if (const int error = flush(); error != 0) return error;
        }
        char* to = room_.data() + held_ * RECORD;
        std::memcpy(to, bytes, RECORD);
        addToRuns(runs_, to, RECORD, static_cast<long long>(offset));
        ++held_;
        return 0;
    }
    int flush() {
        const int error = runs_.empty() ? 0 : fileSystem().pwriteRuns(fd_, runs_).error;
        runs_.clear();
        held_ = 0;
        return error;
    }

private:
    int fd_;
    std::string room_;
    std::size_t held_ = 0;
    std::vector<WriteRun> runs_;
};

// The CRC-32 and size of a whole file, read a piece at a time, with what
// fstat says of it. 0 or the errno.
int checkFile(const std::string& path, int flags, std::uint32_t& crc, std::uint64_t& size,
              FileInfo& info) {
    FileSystem& fs = fileSystem();
    const FsResult opened = fs.open(path, flags);
    if (!opened.ok()) return opened.error;
    const int fd = static_cast<int>(opened.value);
    int error = fs.fstat(fd, info).error;
    if (error == 0 && !info.regular) error = EINVAL;
    crc = 0;
    size = 0;
    std::string piece(BATCH_RECORDS * RECORD, '\0');
    while (error == 0) {
        const FsResult n = fs.read(fd, piece.data(), piece.size());
        if (!n.ok()) {
            if (n.error != EINTR) error = n.error;
            continue;
        }
        if (n.value == 0) break;
        crc = kyt::crc32(crc, std::string_view(piece).substr(0, static_cast<std::size_t>(n.value)));
        size += static_cast<std::uint64_t>(n.value);
    }
    fs.close(fd);
    return error;
}

struct Target {
    HistoryEntry* entry = nullptr;
    std::string refusal;      // a step in the way that cannot be used
    bool unreadable = false;  // ... because a read failed: a failure, not a refusal
};

Target findTarget(std::vector<HistoryEntry>& entries, StepDirection direction) {
    Target target;
    std::size_t i = entries.size();
    // The steps taken back lie on top.
    while (i > 0 && entries[i - 1].status == StepLoad::Loaded &&
           entries[i - 1].step.state == StepState::Undone) {
        --i;
    }
    const std::size_t undone = i;
    HistoryEntry* below = i > 0 ? &entries[i - 1] : nullptr;
    if (below != nullptr && below->status != StepLoad::Loaded) {
        target.refusal =
            "step " + std::to_string(below->number) + " of the history " +
            (below->status == StepLoad::Damaged ? "is damaged: " : "cannot be used: ") +
            below->reason;
        target.unreadable = below->status == StepLoad::Unreadable;
        return target;
    }
    if (direction == StepDirection::Undo) {
        target.entry = below;
    } else if (below != nullptr && below->step.state == StepState::RedoBegun) {
        target.entry = below;  // a redo that was interrupted
    } else if (undone < entries.size()) {
        target.entry = &entries[undone];
    }
    return target;
}

// Makes the undo journal of an earlier version a step of the history.
int adoptLegacy(const std::string& databasePath, HistoryEntry& entry) {
    const std::string folder = historyFolderOf(databasePath);
    FileInfo info;
    unsigned mode = 0644;
    if (exists(databasePath, info)) mode = info.mode;
    std::string bytes(static_cast<std::size_t>(entry.source->size()), '\0');
    if (const int error = entry.source->read(0, bytes.size(), bytes.data()); error != 0) {
        return error;
    }
    unsigned number = 0;
    int fd = -1;
    const std::string_view pieces[] = {bytes};
    const int error = createStep(folder, pieces, mode, number, fd);
    if (error != 0) return error;
    fileSystem().close(fd);
    fileSystem().unlink(undoJournalPath(databasePath));
    StepRead read = loadStep(folder, number, ownerOf(databasePath), false, true);
    if (read.status != StepLoad::Loaded) return EIO;
    entry.number = number;
    entry.step = std::move(read.step);
    entry.source = std::move(read.source);
    entry.legacy = false;
    return 0;
}

class ChangesBuilder;

class RecordStepRun {
public:
    RecordStepRun(const std::string& databasePath, HistoryEntry& entry, StepDirection direction)
        : path_(databasePath),
          folder_(historyFolderOf(databasePath)),
          entry_(entry),
          step_(entry.step),
          source_(*entry.source),
          direction_(direction) {}

    StepOutcome run(bool force);

private:
    std::string refusal(int fd, const FileInfo& info, int& error, ChangesBuilder* changes);
    bool keepsAfterImages() const;
    int begin(int fd, ChangesBuilder* built);
    StepOutcome finish(int fd, std::uint64_t size);
    int append(const std::string& bytes, bool sync) {
        const int error = appendToStep(folder_, entry_.number, valid_, bytes, sync);
        if (error == 0) valid_ += bytes.size();
        return error;
    }
    int forcedStep(int fd, const FileInfo& info, UndoJournalWriter& writer);

    std::string path_;
    std::string folder_;
    HistoryEntry& entry_;
    const DecodedStep& step_;
    StepSource& source_;
    StepDirection direction_;
    std::size_t valid_ = 0;
};

// What the database holds now is kept as a step of its own, so that the
// forced undo or redo can be taken back too.
int RecordStepRun::forcedStep(int fd, const FileInfo& info, UndoJournalWriter& writer) {
    const std::uint64_t wanted =
        direction_ == StepDirection::Undo ? step_.header.sizeBefore : step_.header.sizeAfter;
    const auto size = static_cast<std::uint64_t>(info.size);
    JournalBatch batch;
    // The records' offsets and present bytes; the step's images are not needed.
    RecordBatches records(source_, step_, fd, BatchImages::None);
    while (records.next()) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::uint64_t offset = records.offset(i);
            if (offset >= size) continue;
            const std::string_view current = records.current(i);
            batch.add(offset, reinterpret_cast<const unsigned char*>(current.data()),
                      static_cast<std::size_t>(std::min<std::uint64_t>(RECORD, size - offset)));
        }
    }
    if (records.error() != 0) return records.error();
    // A cut takes the records past the new size too.
    for (std::uint64_t at = wanted - wanted % RECORD; at < size; at += RECORD) {
        std::array<unsigned char, RECORD> bytes{};
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(RECORD, size - at));
        const FsResult n = fileSystem().pread(fd, bytes.data(), length, static_cast<long long>(at));
        if (!n.ok()) return n.error;
        batch.add(at, bytes.data(), length);
    }
    JournalHeader header;
    header.command = std::string(direction_ == StepDirection::Undo ? "svjob undo --force"
                                                                   : "svjob redo --force") +
                     " of step " + std::to_string(entry_.number);
    header.time = static_cast<std::int64_t>(std::time(nullptr));
    header.sizeBefore = size;
    header.sizeAfter = wanted;
    header.database = {info.device, info.inode};
    if (batch.empty()) return 0;
    return writer.begin(header, info.mode, batch.sealed()) ? 0 : writer.error();
}

// The most bytes of after-image changes held to be written at once; a
// step whose changes take more keeps its after-images whole, written a
// batch at a time.
constexpr std::size_t CHANGES_HELD = std::size_t{1} << 20;

// The records' present bytes as changes of their earliest images (a 'D'
// payload), given one record after another in the order of their offsets,
// while they fit in CHANGES_HELD bytes. Its room is touched only as far as
// it is filled.
class ChangesBuilder {
public:
    ChangesBuilder() : room_(new char[CHANGES_HELD + MOST_AFTER_CHANGE]) {}
    // The record's earliest image and what of it the database holds.
    void add(const unsigned char* earliest, std::string_view current) {
        if (!fits_) return;
        if (current.size() == RECORD) {
            held_ += writeAfterChange(room_.get() + held_, earliest,
                                      reinterpret_cast<const unsigned char*>(current.data()));
        } else {
            // Zeros for what is past the file's end, as the after-images hold.
            std::array<unsigned char, RECORD> padded{};
            std::copy(current.begin(), current.end(), padded.begin());
            held_ += writeAfterChange(room_.get() + held_, earliest, padded.data());
        }
        fits_ = held_ <= CHANGES_HELD;
    }
    bool fits() const { return fits_; }
    std::string_view bytes() const { return {room_.get(), held_}; }

private:
    std::unique_ptr<char[]> room_;
    std::size_t held_ = 0;
    bool fits_ = true;
};

// Why the database open as `fd` does not fit the step, or "": the whole
// check, before anything is written. A failed read is `error`. With
// `changes`, the records' bytes read for it are given to them as well.
std::string refusalStreamed(StepSource& source, const DecodedStep& step, StepDirection direction,
                            int fd, std::uint64_t size, DatabaseIdentity identity, int& error,
                            ChangesBuilder* changes = nullptr) {
    RefusalCheck check(step, direction);
    std::string reason = check.file(size, identity);
    if (!reason.empty()) return reason;
    RecordBatches records(source, step, fd,
                          check.needsAfterImages() ? BatchImages::EarliestAndAfter
                          : check.needsImages() || changes != nullptr ? BatchImages::Earliest
                                                                      : BatchImages::None);
    while (records.next()) {
        check.current(records.currentBytes());
        for (std::size_t i = 0; changes != nullptr && i < records.size(); ++i) {
            changes->add(records.earliest(i), records.current(i));
        }
        if (!check.needsImages()) continue;
        for (std::size_t i = 0; i < records.size(); ++i) {
            reason = check.record(records.offset(i), records.earliest(i), records.after(i),
                                  records.current(i));
            if (!reason.empty()) return reason;
        }
    }
    error = records.error();
    return error != 0 ? "" : check.end();
}

std::string RecordStepRun::refusal(int fd, const FileInfo& info, int& error,
                                   ChangesBuilder* changes) {
    return refusalStreamed(source_, step_, direction_, fd, static_cast<std::uint64_t>(info.size),
                           {info.device, info.inode}, error, changes);
}

// Whether this run keeps the records' present bytes for redo before it
// writes any: the first undo of the step.
bool RecordStepRun::keepsAfterImages() const {
    return direction_ == StepDirection::Undo && step_.state == StepState::Applied &&
           step_.afterCount == 0;
}

// Begun: from now on a rerun finishes it, whatever it meets. Undo first
// keeps the records' present bytes as after-images, for redo: as changes
// of the earliest images where those are few enough to hold (they are
// fewer bytes), else whole. `built`: the changes, made while the records
// were checked (else they are made here).
int RecordStepRun::begin(int fd, ChangesBuilder* built) {
    const bool undo = direction_ == StepDirection::Undo;
    if (undo && step_.state == StepState::Applied) {
        const std::string mark = encodeStepChunk('M', markPayload(StepMark::UndoBegun));
        if (step_.afterCount > 0) return append(mark, true);
        std::unique_ptr<ChangesBuilder> made;
        if (built == nullptr) {
            made = std::make_unique<ChangesBuilder>();
            built = made.get();
            RecordBatches records(source_, step_, fd, BatchImages::Earliest);
            while (built->fits() && records.next()) {
                for (std::size_t i = 0; i < records.size(); ++i) {
                    built->add(records.earliest(i), records.current(i));
                }
            }
            if (records.error() != 0) return records.error();
        }
        if (built->fits()) {
            const std::string_view changes = built->bytes();
            const std::string head = stepChunkHead('D', changes.size());
            const std::string tail = stepChunkTail(changes) + mark;
            const std::string_view pieces[] = {head, changes, tail};
            std::size_t given = 0;
            const int error = appendPiecesToStep(
                folder_, entry_.number, valid_,
                [&](std::string_view& out) {
                    out = given < std::size(pieces) ? pieces[given++] : std::string_view();
                    return 0;
                },
                true);
            if (error == 0) valid_ += head.size() + changes.size() + tail.size();
            return error;
        }
        // The after-images chunk: its head, the entries a batch at a time
        // (zeros for what is past the file's end), its CRC, then the mark.
        RecordBatches records(source_, step_, fd, BatchImages::None);
        enum class Stage { Head, Entries, End } stage = Stage::Head;
        std::string piece;
        std::uint32_t crc = 0;
        std::size_t appended = 0;
        const int error = appendPiecesToStep(
            folder_, entry_.number, valid_,
            [&](std::string_view& out) {
                piece.clear();
                if (stage == Stage::Head) {
                    piece = stepChunkHead('A', step_.earliestCount * IMAGE_ENTRY);
                    stage = Stage::Entries;
                } else if (stage == Stage::Entries && records.next()) {
                    piece.resize(records.size() * IMAGE_ENTRY, '\0');
                    char* to = piece.data();
                    for (std::size_t i = 0; i < records.size(); ++i, to += IMAGE_ENTRY) {
                        kyt::storeLittleEndian<8>(to, records.offset(i));
                        const std::string_view current = records.current(i);
                        if (!current.empty()) std::memcpy(to + 8, current.data(), current.size());
                    }
                    crc = kyt::crc32(crc, piece);
                } else if (stage == Stage::Entries) {
                    if (records.error() != 0) return records.error();
                    kyt::appendLittleEndian<4>(piece, crc);
                    piece += mark;
                    stage = Stage::End;
                } else {
                    out = {};  // after the mark: the end
                    return 0;
                }
                out = piece;
                appended += piece.size();
                return 0;
            },
            true);
        if (error == 0) valid_ += appended;
        return error;
    }
    if (!undo && step_.state == StepState::Undone) {
        return append(encodeStepChunk('M', markPayload(StepMark::RedoBegun)), true);
    }
    return 0;
}

StepOutcome RecordStepRun::run(bool force) {
    FileSystem& fs = fileSystem();
    valid_ = step_.validLength;
    const FsResult opened = fs.open(path_, DATABASE_FLAGS);
    if (!opened.ok()) {
        return opened.error == ENOENT ? outcome(UndoStatus::Refused, "the database is missing")
                                      : outcome(UndoStatus::Failed, errorText(opened.error));
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    int error = fs.fstat(fd, info).error;
    if (error == 0 && !info.regular) {
        fs.close(fd);
        return outcome(UndoStatus::Refused, "the database is not a regular file");
    }
    if (error != 0) {
        fs.close(fd);
        return outcome(UndoStatus::Failed, errorText(error));
    }
    const auto size = static_cast<std::uint64_t>(info.size);
    if (direction_ == StepDirection::Redo && step_.afterCount == 0) {
        fs.close(fd);
        return outcome(UndoStatus::Refused, "step " + std::to_string(entry_.number) +
                                                " cannot be redone (it was never taken back)");
    }
    UndoJournalWriter forced(path_);
    // The check reads the records undo keeps for redo: the changes are
    // made from those bytes as they are read.
    std::unique_ptr<ChangesBuilder> changes;
    if (!force && keepsAfterImages()) changes = std::make_unique<ChangesBuilder>();
    if (force) {
        error = forcedStep(fd, info, forced);
    } else if (const std::string refused = refusal(fd, info, error, changes.get());
               !refused.empty()) {
        fs.close(fd);
        return outcome(UndoStatus::Refused, refused);
    }
    if (error == 0) error = begin(fd, changes.get());
    if (error != 0) {
        fs.close(fd);
        forced.close();
        return outcome(UndoStatus::Failed, errorText(error));
    }
    StepOutcome result = finish(fd, size);
    forced.close();
    return result;
}

StepOutcome RecordStepRun::finish(int fd, std::uint64_t size) {
    FileSystem& fs = fileSystem();
    const bool undo = direction_ == StepDirection::Undo;
    const std::uint64_t wantedSize = undo ? step_.header.sizeBefore : step_.header.sizeAfter;
    ImageWriter writer(fd);
    ImageEntry image;
    int error = 0;
    if (undo) {
        ImageCursor images(source_, step_.earliestSpans);
        while (error == 0 && images.next(image)) error = writer.add(image.offset, image.bytes);
        if (error == 0) error = images.error();
    } else {
        AfterImageCursor images(source_, step_);
        while (error == 0 && images.next(image)) error = writer.add(image.offset, image.bytes);
        if (error == 0) error = images.error();
    }
    if (error == 0) error = writer.flush();
    // The size cuts the padding of a journaled fragment.
    if (error == 0 && (size != wantedSize || wantedSize % RECORD != 0)) {
        error = fs.ftruncate(fd, static_cast<long long>(wantedSize)).error;
    }
    if (error == 0) error = fs.fsync(fd).error;
    fs.close(fd);
    if (error != 0) return outcome(UndoStatus::Failed, errorText(error));
    // Only once the database holds the bytes for good; a mark lost with a
    // crash leaves the step begun, and the next undo writes the same bytes.
    const StepMark done = undo ? StepMark::Undone : StepMark::Redone;
    append(encodeStepChunk('M', markPayload(done)), false);
    StepOutcome result = outcome(UndoStatus::Done, "");
    result.records = static_cast<std::size_t>(undo ? step_.earliestCount : step_.afterCount);
    return result;
}

// A replaced file put back by renames of the kept files.
StepOutcome replaceStep(const std::string& folder, HistoryEntry& entry, StepDirection direction,
                        bool force) {
    FileSystem& fs = fileSystem();
    const DecodedStep& step = entry.step;
    const std::string target = stepTargetPath(folder, step.header);
    const std::string oldPath = stepFilePath(folder, entry.number, ".old");
    const std::string newPath = stepFilePath(folder, entry.number, ".new");
    const bool undo = direction == StepDirection::Undo;
    const StepMark done = undo ? StepMark::Undone : StepMark::Redone;
    auto markDone = [&] {
        appendToStep(folder, entry.number, step.validLength,
                     encodeStepChunk('M', markPayload(done)), false);
        return outcome(UndoStatus::Done, "");
    };
    // Which file the name holds now, and its checksum.
    std::uint32_t crcNow = 0;
    std::uint64_t sizeNow = 0;
    FileInfo info;
    const int read = checkFile(target, KEPT_FLAGS, crcNow, sizeNow, info);
    if (read != 0 && read != ENOENT) {
        return read == ELOOP ? outcome(UndoStatus::Refused, target + " is a symbolic link")
                             : outcome(UndoStatus::Failed, target + ": " + errorText(read));
    }
    const bool present = read == 0;
    FileInfo kept;
    // An interrupted run that renamed already needs only its mark.
    if (undo) {
        if (step.header.noFileBefore
                ? !present && exists(newPath, kept)
                : present && sameFile(info, step.header.before) && !exists(oldPath, kept)) {
            return markDone();
        }
    } else if (present && sameFile(info, step.header.after) && !exists(newPath, kept)) {
        return markDone();
    }
    if (!force) {
        const bool wantPresent = undo || !step.header.noFileBefore;
        const DatabaseIdentity& identity = undo ? step.header.after : step.header.before;
        const std::uint64_t size = undo ? step.header.sizeAfter : step.header.sizeBefore;
        const std::uint32_t crc = undo ? step.header.crcAfter : step.header.crcBefore;
        std::string refusal;
        if (!wantPresent) {
            if (present) refusal = target + " was made again since the step was taken back";
        } else if (!present) {
            refusal = target + " is missing";
        } else if (!sameFile(info, identity)) {
            refusal = target + " was replaced since the step";
        } else if (sizeNow != size) {
            refusal = target + " changed its size since the step (" + std::to_string(size) +
                      " bytes then, " + std::to_string(sizeNow) + " now)";
        } else if (crcNow != crc) {
            refusal = target + " was changed since the step (its checksum differs)";
        }
        if (!refusal.empty()) return outcome(UndoStatus::Refused, refusal);
    }
    const std::string& keepAs = undo ? newPath : oldPath;
    const std::string& bringBack = undo ? oldPath : newPath;
    int error = 0;
    if (present) {
        // The file that goes keeps a name in the history, made durable
        // before the name it has now is taken from it.
        const FsResult opened = fs.open(target, KEPT_FLAGS);
        if (!opened.ok()) return outcome(UndoStatus::Failed, errorText(opened.error));
        const int fd = static_cast<int>(opened.value);
        error = fs.linkUnnamed(fd, keepAs).error;
        if (error == EEXIST) {
            fs.unlink(keepAs);
            error = fs.linkUnnamed(fd, keepAs).error;
        }
        fs.close(fd);
        if (error == 0) error = syncDirectoryOf(fs, keepAs);
    }
    const bool bringsFile = undo ? !step.header.noFileBefore : true;
    if (error == 0) {
        error = bringsFile ? fs.rename(bringBack, target).error : fs.unlink(target).error;
    }
    if (error == 0) error = syncDirectoryOf(fs, target);
    if (error != 0) return outcome(UndoStatus::Failed, errorText(error));
    return markDone();
}

}  // namespace

namespace {

// Step `number` as the history lists it; false for one that never began.
bool entryOf(const std::string& folder, unsigned number, unsigned owner, HistoryEntry& entry,
             StepImages images, bool keepOpen) {
    StepRead read = loadStep(folder, number, owner, images == StepImages::Kept, keepOpen);
    if (read.status == StepLoad::Incomplete) return false;
    entry.number = number;
    entry.status = read.status;
    entry.reason = std::move(read.reason);
    entry.bytes = read.bytes;
    entry.step = std::move(read.step);
    entry.source = std::move(read.source);
    entry.records = static_cast<std::size_t>(entry.step.earliestCount);
    if (entry.status == StepLoad::Loaded) {
        if (entry.step.header.kind == StepKind::Records && entry.step.batches == 0) return false;
        if (entry.step.header.kind == StepKind::Replace &&
            !replacementBegan(folder, number, entry.step)) {
            return false;
        }
    }
    return true;
}

// The undo journal of an earlier version as the newest step, its bytes
// those of the step it becomes once undo adopts it; false when there is
// none (or it holds no record).
bool legacyEntry(const std::string& databasePath, HistoryEntry& entry, StepImages images) {
    const JournalRead legacy = readUndoJournalFile(databasePath);
    if (legacy.status == JournalLoad::Missing) return false;
    entry.legacy = true;
    entry.status = legacy.status == JournalLoad::Loaded      ? StepLoad::Loaded
                   : legacy.status == JournalLoad::Damaged   ? StepLoad::Damaged
                   : legacy.status == JournalLoad::Untrusted ? StepLoad::Untrusted
                                                             : StepLoad::Unreadable;
    entry.reason = legacy.reason;
    const DecodedStep journal = stepOfJournal(legacy.journal, baseName(databasePath));
    entry.step = journal;
    if (entry.status == StepLoad::Loaded && !journal.before.empty()) {
        auto source = std::make_shared<MemoryStepSource>(encodeStepHeader(journal.header) +
                                                         imagesChunk('B', journal.before));
        if (decodeStep(*source, entry.step, entry.reason, images == StepImages::Kept) !=
            StepDecode::Whole) {
            entry.status = StepLoad::Damaged;
        }
        entry.step.batches = journal.batches;
        entry.step.tornBytes = journal.tornBytes;
        entry.source = std::move(source);
    }
    entry.records = static_cast<std::size_t>(entry.step.earliestCount);
    return entry.status != StepLoad::Loaded || !journal.before.empty();
}

}  // namespace

std::vector<HistoryEntry> readHistory(const std::string& databasePath, StepImages images) {
    const std::string folder = historyFolderOf(databasePath);
    const unsigned owner = ownerOf(databasePath);
    std::vector<HistoryEntry> entries;
    for (const unsigned number : listSteps(folder)) {
        HistoryEntry entry;
        if (!entryOf(folder, number, owner, entry, images, false)) continue;
        entries.push_back(std::move(entry));
    }
    HistoryEntry legacy;
    if (legacyEntry(databasePath, legacy, images)) {
        legacy.number = entries.empty() ? 1 : entries.back().number + 1;
        entries.push_back(std::move(legacy));
    }
    return entries;
}

std::vector<HistoryEntry> readHistoryTop(const std::string& databasePath, StepImages images) {
    const std::string folder = historyFolderOf(databasePath);
    const unsigned owner = ownerOf(databasePath);
    HistoryEntry legacy;
    const bool hasLegacy = legacyEntry(databasePath, legacy, images);
    std::vector<HistoryEntry> entries;  // newest first until reversed
    const std::vector<unsigned> numbers = listSteps(folder);
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
        HistoryEntry entry;
        if (!entryOf(folder, *it, owner, entry, images, true)) continue;
        const bool undone =
            entry.status == StepLoad::Loaded && entry.step.state == StepState::Undone;
        entries.push_back(std::move(entry));
        // Below the legacy journal only the newest number counts.
        if (hasLegacy || !undone) break;
    }
    std::reverse(entries.begin(), entries.end());
    if (hasLegacy) {
        legacy.number = entries.empty() ? 1 : entries.back().number + 1;
        entries.push_back(std::move(legacy));
    }
    return entries;
}

std::string refusalOf(const DecodedStep& step, StepDirection direction, std::uint64_t size,
                      DatabaseIdentity identity, const std::string& current) {
    RefusalCheck check(step, direction);
    std::string reason = check.file(size, identity);
    if (!reason.empty()) return reason;
    const std::vector<BeforeImage> earliest = earliestBeforeImages(step);
    check.current(current);
    for (std::size_t i = 0; i < earliest.size(); ++i) {
        const std::size_t at = i * RECORD;
        const std::string_view now =
            at < current.size() ? std::string_view(current).substr(at, RECORD) : std::string_view();
        reason = check.record(earliest[i].offset, earliest[i].bytes.data(),
                              i < step.after.size() ? step.after[i].bytes.data() : nullptr, now);
        if (!reason.empty()) return reason;
    }
    return check.end();
}

StepOutcome takeStep(const std::string& databasePath, StepDirection direction, bool force) {
    std::vector<HistoryEntry> entries = readHistoryTop(databasePath);
    return takeStep(databasePath, entries, direction, force);
}

StepOutcome takeStep(const std::string& databasePath, std::vector<HistoryEntry>& entries,
                     StepDirection direction, bool force) {
    const Target target = findTarget(entries, direction);
    if (!target.refusal.empty()) {
        StepOutcome refused =
            outcome(target.unreadable ? UndoStatus::Failed : UndoStatus::Refused, target.refusal);
        refused.damaged = true;
        return refused;
    }
    if (target.entry == nullptr) return outcome(UndoStatus::NothingToUndo, "");
    HistoryEntry& entry = *target.entry;
    if (entry.legacy && direction == StepDirection::Undo) {
        if (const int error = adoptLegacy(databasePath, entry); error != 0) {
            return outcome(UndoStatus::Failed, errorText(error));
        }
    }
    const std::string folder = historyFolderOf(databasePath);
    StepOutcome result;
    if (entry.step.header.kind == StepKind::Records) {
        RecordStepRun run(databasePath, entry, direction);
        result = run.run(force);
    } else {
        // A table open in a program is its until it is saved: not replaced
        // under it.
        const std::string table = stepTargetPath(folder, entry.step.header);
        FileLock lock;
        LockOutcome locked = LockOutcome::Held;
        if (entry.step.header.file != baseName(databasePath)) {
            locked = lock.lockBeside(tableLockPath(table));
        }
        if (locked == LockOutcome::Busy) {
            result = outcome(UndoStatus::Refused, table + " is open in another program");
        } else if (locked == LockOutcome::Refused) {
            result = outcome(UndoStatus::Refused, table + ": " + lock.problem());
        } else {
            result = replaceStep(folder, entry, direction, force);
        }
    }
    result.number = entry.number;
    result.command = entry.step.header.command;
    result.time = entry.step.header.time;
    result.file = entry.step.header.file;
    // A forced undo of records is a new step, which ends the redo of the
    // one it took back. A replaced file forced back keeps the file it
    // replaced as that step's redo: the step stays.
    if (result.status == UndoStatus::Done && force && direction == StepDirection::Undo &&
        entry.step.header.kind == StepKind::Records) {
        trimHistory(folder, entry.number + 1);
    }
    return result;
}

namespace {

// A file read from its start a piece at a time; a file that cannot be
// opened reads as empty.
class PieceReader {
public:
    PieceReader(const std::string& path, int flags) {
        const FsResult opened = fileSystem().open(path, flags);
        if (opened.ok()) fd_ = static_cast<int>(opened.value);
        openError_ = opened.error;
    }
    ~PieceReader() {
        if (fd_ >= 0) fileSystem().close(fd_);
    }
    PieceReader(const PieceReader&) = delete;
    PieceReader& operator=(const PieceReader&) = delete;
    int fd() const { return fd_; }
    int openError() const { return openError_; }
    // Up to `count` bytes from where the last read ended (fewer only at the
    // file's end) appended to `into`. 0 or the errno.
    int read(std::size_t count, std::string& into) {
        const std::size_t from = into.size();
        into.resize(from + count);
        std::size_t got = 0;
        while (fd_ >= 0 && got < count) {
            const FsResult n = fileSystem().read(fd_, into.data() + from + got, count - got);
            if (!n.ok()) {
                if (n.error == EINTR) continue;
                into.resize(from + got);
                return n.error;
            }
            if (n.value == 0) break;
            got += static_cast<std::size_t>(n.value);
        }
        into.resize(from + got);
        return 0;
    }

private:
    int fd_ = -1;
    int openError_ = 0;
};

// Images laid over pieces of a file, in the order of their offsets: an
// image not yet reached waits for its piece. `Cursor` gives them
// (ImageCursor, AfterImageCursor).
template <class Cursor>
class ImageOverlay {
public:
    template <class Along>
    ImageOverlay(StepSource& source, const Along& along) : cursor_(source, along) {
        waiting_ = cursor_.next(entry_);
    }
    // Lays the images of [from, from + bytes.size()) over `bytes`; those
    // past `end` (the file's length) are cut there.
    void lay(std::uint64_t from, std::string& bytes) {
        const std::uint64_t to = from + bytes.size();
        while (waiting_ && entry_.offset < to) {
            if (entry_.offset >= from) {
                const auto at = static_cast<std::size_t>(entry_.offset - from);
                std::memcpy(bytes.data() + at, entry_.bytes,
                            std::min<std::size_t>(RECORD, bytes.size() - at));
            }
            waiting_ = cursor_.next(entry_);
        }
    }
    int error() const { return cursor_.error(); }

private:
    Cursor cursor_;
    ImageEntry entry_;
    bool waiting_ = false;
};

// Record steps: the database as it is now, with the after-images laid over
// it (once undo kept them) for the file after the step, and the earliest
// images over that for the file before it.
int recordStepPieces(StepSource& source, const DecodedStep& step, PieceReader& now,
                     std::uint64_t nowSize, StepPieceSink& sink) {
    const bool kept = step.state != StepState::Applied || step.afterCount > 0;
    const std::uint64_t afterSize = kept ? step.header.sizeAfter : nowSize;
    const std::uint64_t beforeSize = step.header.sizeBefore;
    ImageOverlay<AfterImageCursor> afterImages(source, step);
    ImageOverlay<ImageCursor> earliest(source, step.earliestSpans);
    constexpr std::size_t PIECE = BATCH_RECORDS * RECORD;
    std::string after, before;
    for (std::uint64_t from = 0; from < std::max(afterSize, beforeSize); from += PIECE) {
        // The piece as far as either file reaches; zeros where the
        // database ends first.
        const auto length = static_cast<std::size_t>(
            std::min<std::uint64_t>(PIECE, std::max(afterSize, beforeSize) - from));
        after.clear();
        if (from < nowSize) {
            if (const int error = now.read(length, after); error != 0) return error;
        }
        after.resize(length, '\0');
        if (kept) afterImages.lay(from, after);
        before = after;
        if (from + length > afterSize) {
            // Past the end of the file after the step: zeros before it too.
            const std::size_t keep =
                from < afterSize ? static_cast<std::size_t>(afterSize - from) : 0;
            std::fill(before.begin() + static_cast<std::ptrdiff_t>(keep), before.end(), '\0');
        }
        earliest.lay(from, before);
        if (afterImages.error() != 0) return afterImages.error();
        if (earliest.error() != 0) return earliest.error();
        const auto cut = [from](std::string& bytes, std::uint64_t size) {
            bytes.resize(from < size ? static_cast<std::size_t>(
                                           std::min<std::uint64_t>(bytes.size(), size - from))
                                     : 0);
        };
        cut(after, afterSize);
        cut(before, beforeSize);
        sink.pieces(before, after);
    }
    return 0;
}

// Replaced files, a piece at a time: the one the name holds now and the
// one the history keeps (which shows as far as it can be read). 0 or the
// errno of a failed read of the file now.
int replacedPieces(PieceReader& now, PieceReader& kept, bool keptBefore, StepPieceSink& sink) {
    constexpr std::size_t PIECE = BATCH_RECORDS * RECORD;
    std::string isNow, wasKept;
    for (;;) {
        isNow.clear();
        wasKept.clear();
        if (const int error = now.read(PIECE, isNow); error != 0) return error;
        kept.read(PIECE, wasKept);
        if (isNow.empty() && wasKept.empty()) return 0;
        if (keptBefore) {
            sink.pieces(wasKept, isNow);
        } else {
            sink.pieces(isNow, wasKept);
        }
    }
}

}  // namespace

StepOutcome stepPieces(const std::string& databasePath, std::optional<unsigned> number,
                       StepPieceSink& sink) {
    std::vector<HistoryEntry> entries = readHistory(databasePath, StepImages::Dropped);
    if (entries.empty()) return outcome(UndoStatus::NothingToUndo, "");
    HistoryEntry* entry = &entries.back();
    if (number) {
        entry = nullptr;
        for (HistoryEntry& e : entries) {
            if (e.number == *number) entry = &e;
        }
        if (entry == nullptr) {
            return outcome(UndoStatus::NothingToUndo,
                           "no step " + std::to_string(*number) + " in the history");
        }
    }
    const std::string folder = historyFolderOf(databasePath);
    if (entry->status == StepLoad::Loaded && entry->source == nullptr) {
        // Read again, open this time, for its images.
        StepRead read = loadStep(folder, entry->number, ownerOf(databasePath), false, true);
        entry->status = read.status;
        entry->reason = std::move(read.reason);
        entry->step = std::move(read.step);
        entry->source = std::move(read.source);
    }
    StepOutcome result;
    result.number = entry->number;
    if (entry->status != StepLoad::Loaded) {
        result = outcome(UndoStatus::Refused,
                         std::string(entry->status == StepLoad::Damaged ? "the step is damaged: "
                                                                        : "the step cannot be "
                                                                          "used: ") +
                             entry->reason);
        result.number = entry->number;
        return result;
    }
    const DecodedStep& step = entry->step;
    result.command = step.header.command;
    result.time = step.header.time;
    result.file = step.header.file;
    const std::string target = stepTargetPath(folder, step.header);
    const auto failed = [&result](int error) {
        result.status = UndoStatus::Failed;
        result.reason = errorText(error);
        return result;
    };
    // The file as it is now; a missing one is empty.
    PieceReader now(entry->legacy ? databasePath : target, DATABASE_FLAGS & ~O_RDWR);
    if (now.openError() != 0 && now.openError() != ENOENT) return failed(now.openError());
    FileInfo info;
    if (now.fd() >= 0) {
        if (const int error = fileSystem().fstat(now.fd(), info).error; error != 0) {
            return failed(error);
        }
        if (!info.regular) return failed(EINVAL);
    }
    const auto nowSize = static_cast<std::uint64_t>(now.fd() >= 0 ? info.size : 0);
    if (step.header.kind == StepKind::Replace) {
        const bool undone = step.state == StepState::Undone;
        // Taken back, the file now is the one before; else the old one is kept.
        const std::string kept = undone ? stepFilePath(folder, entry->number, ".new")
                                 : step.header.noFileBefore
                                     ? std::string()
                                     : stepFilePath(folder, entry->number, ".old");
        PieceReader other(kept, KEPT_FLAGS);
        sink.start(result);
        if (const int error = replacedPieces(now, other, !undone, sink); error != 0) {
            return failed(error);
        }
        result.status = UndoStatus::Done;
        return result;
    }
    if (step.state == StepState::Applied && step.afterCount == 0) {
        int error = 0;
        const std::string refusal =
            refusalStreamed(*entry->source, step, StepDirection::Undo, now.fd(), nowSize,
                            {info.device, info.inode}, error);
        if (error != 0) return failed(error);
        if (!refusal.empty()) {
            result.status = UndoStatus::Refused;
            result.reason = refusal;
            return result;
        }
    }
    result.records = static_cast<std::size_t>(step.earliestCount);
    sink.start(result);
    if (const int error = recordStepPieces(*entry->source, step, now, nowSize, sink); error != 0) {
        return failed(error);
    }
    result.status = UndoStatus::Done;
    return result;
}

StepOutcome stepBytes(const std::string& databasePath, std::optional<unsigned> number,
                      std::string& before, std::string& after) {
    struct Whole : StepPieceSink {
        std::string& before;
        std::string& after;
        Whole(std::string& b, std::string& a) : before(b), after(a) {}
        void pieces(std::string_view was, std::string_view is) override {
            before += was;
            after += is;
        }
    } whole(before, after);
    before.clear();
    after.clear();
    return stepPieces(databasePath, number, whole);
}
