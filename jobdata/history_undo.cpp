// Undo and redo of the job's history (see history_undo.h).
#include "jobdata/history_undo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "jobdata/crc32.h"
#include "jobdata/file_io.h"
#include "jobdata/file_lock.h"
#include "jobdata/file_system.h"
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

// Whether a replacement happened at all: a step of a killed import or save
// whose file still holds its name is no change.
bool replacementBegan(const std::string& folder, unsigned number, const DecodedStep& step) {
    if (step.marks > 0) return true;
    const std::string target = stepTargetPath(folder, step.header);
    FileInfo now, kept;
    if (step.header.noFileBefore) {
        return exists(target, now) || exists(stepFilePath(folder, number, ".new"), kept);
    }
    // Still the old file, and no new one kept by an undo: killed before its
    // rename (perhaps before the old file got its second name).
    return !(exists(target, now) && sameFile(now, step.header.before) &&
             !exists(stepFilePath(folder, number, ".new"), kept));
}

// Whether every byte of record i is that of one image or the other: a
// write killed inside a record (at a page of the file) leaves the start of
// one and the end of the other.
bool bytesOfEither(const std::string& current, std::size_t i, const BeforeImage& one,
                   const BeforeImage& other) {
    const std::size_t at = i * RECORD;
    if (at + RECORD > current.size()) return false;
    for (std::size_t b = 0; b < RECORD; ++b) {
        const auto byte = static_cast<unsigned char>(current[at + b]);
        if (byte != one.bytes[b] && byte != other.bytes[b]) return false;
    }
    return true;
}

bool holds(const std::string& current, std::size_t i, const BeforeImage& image) {
    const std::size_t at = i * RECORD;
    return at + RECORD <= current.size() &&
           std::memcmp(current.data() + at, image.bytes.data(), RECORD) == 0;
}

// Writes the images, each run of adjacent records as one write, laid one
// after another in `room` (its bytes are not needed any more); 0 or the errno.
int writeImages(int fd, const std::vector<BeforeImage>& images, std::string& room) {
    // One after another in memory as in the file, so that a run is joined.
    room.resize(images.size() * RECORD);
    std::vector<WriteRun> runs;
    for (std::size_t i = 0; i < images.size(); ++i) {
        char* to = room.data() + i * RECORD;
        std::memcpy(to, images[i].bytes.data(), RECORD);
        addToRuns(runs, to, RECORD, static_cast<long long>(images[i].offset));
    }
    return fileSystem().pwriteRuns(fd, runs).error;
}

// The step's records with their earliest images: its before-images
// themselves when they are so already (one batch, in file order), else a
// copy in `room`.
const std::vector<BeforeImage>& earliestOf(const DecodedStep& step,
                                           std::vector<BeforeImage>& room) {
    const auto before = [](const BeforeImage& a, const BeforeImage& b) {
        return a.offset >= b.offset;
    };
    if (std::adjacent_find(step.before.begin(), step.before.end(), before) == step.before.end()) {
        return step.before;
    }
    room = earliestBeforeImages(step);
    return room;
}

std::string refusalWith(const DecodedStep& step, const std::vector<BeforeImage>& earliest,
                        StepDirection direction, std::uint64_t size, DatabaseIdentity identity,
                        const std::string& current);

int readAll(const std::string& path, int flags, std::string& bytes, FileInfo* info = nullptr) {
    FileSystem& fs = fileSystem();
    const FsResult opened = fs.open(path, flags);
    if (!opened.ok()) return opened.error;
    const int fd = static_cast<int>(opened.value);
    FileInfo found;
    int error = fs.fstat(fd, found).error;
    if (error == 0 && !found.regular) error = EINVAL;
    if (error == 0) error = readToEnd(fs, fd, bytes);
    fs.close(fd);
    if (info != nullptr) *info = found;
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
    const std::string bytes =
        encodeStepHeader(entry.step.header) + imagesChunk('B', entry.step.before);
    unsigned number = 0;
    int fd = -1;
    const std::string_view pieces[] = {bytes};
    const int error = createStep(folder, pieces, mode, number, fd);
    if (error != 0) return error;
    fileSystem().close(fd);
    fileSystem().unlink(undoJournalPath(databasePath));
    const StepRead read = loadStep(folder, number, ownerOf(databasePath));
    if (read.status != StepLoad::Loaded) return EIO;
    entry.number = number;
    entry.step = read.step;
    entry.legacy = false;
    return 0;
}

class RecordStepRun {
public:
    RecordStepRun(const std::string& databasePath, HistoryEntry& entry, StepDirection direction)
        : path_(databasePath),
          folder_(historyFolderOf(databasePath)),
          entry_(entry),
          step_(entry.step),
          direction_(direction) {}

    StepOutcome run(bool force);

private:
    StepOutcome finish(int fd, const std::vector<BeforeImage>& images, std::uint64_t size,
                       std::uint64_t wantedSize, std::string& room);
    int append(const std::string& bytes, bool sync) {
        const int error = appendToStep(folder_, entry_.number, valid_, bytes, sync);
        if (error == 0) valid_ += bytes.size();
        return error;
    }
    int forcedStep(int fd, const FileInfo& info, const std::vector<BeforeImage>& earliest,
                   const std::string& current, UndoJournalWriter& writer);

    std::string path_;
    std::string folder_;
    HistoryEntry& entry_;
    const DecodedStep& step_;
    StepDirection direction_;
    std::size_t valid_ = 0;
};

// What the database holds now is kept as a step of its own, so that the
// forced undo or redo can be taken back too.
int RecordStepRun::forcedStep(int fd, const FileInfo& info,
                              const std::vector<BeforeImage>& earliest, const std::string& current,
                              UndoJournalWriter& writer) {
    const std::uint64_t wanted =
        direction_ == StepDirection::Undo ? step_.header.sizeBefore : step_.header.sizeAfter;
    const auto size = static_cast<std::uint64_t>(info.size);
    JournalBatch batch;
    for (std::size_t i = 0; i < earliest.size(); ++i) {
        const std::uint64_t offset = earliest[i].offset;
        if (offset >= size) continue;
        batch.add(offset, reinterpret_cast<const unsigned char*>(current.data()) + i * RECORD,
                  static_cast<std::size_t>(std::min<std::uint64_t>(RECORD, size - offset)));
    }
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
    std::string current;
    std::vector<BeforeImage> sorted;
    const std::vector<BeforeImage>& earliest = earliestOf(step_, sorted);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(earliest.size());
    for (const BeforeImage& image : earliest) offsets.push_back(image.offset);
    int error = fs.fstat(fd, info).error;
    if (error == 0 && !info.regular) {
        fs.close(fd);
        return outcome(UndoStatus::Refused, "the database is not a regular file");
    }
    if (error == 0) error = readRecordsAt(fd, offsets, current);
    if (error != 0) {
        fs.close(fd);
        return outcome(UndoStatus::Failed, errorText(error));
    }
    const auto size = static_cast<std::uint64_t>(info.size);
    if (direction_ == StepDirection::Redo && step_.after.empty()) {
        fs.close(fd);
        return outcome(UndoStatus::Refused, "step " + std::to_string(entry_.number) +
                                                " cannot be redone (it was never taken back)");
    }
    UndoJournalWriter forced(path_);
    if (force) {
        error = forcedStep(fd, info, earliest, current, forced);
    } else if (const std::string refusal = refusalWith(step_, earliest, direction_, size,
                                                       {info.device, info.inode}, current);
               !refusal.empty()) {
        fs.close(fd);
        return outcome(UndoStatus::Refused, refusal);
    }
    // Begun: from now on a rerun finishes it, whatever it meets.
    if (error == 0 && direction_ == StepDirection::Undo && step_.state == StepState::Applied) {
        const std::string mark = encodeStepChunk('M', markPayload(StepMark::UndoBegun));
        error =
            append(step_.after.empty() ? imagesChunk('A', earliest, current, mark) : mark, true);
    } else if (error == 0 && direction_ == StepDirection::Redo &&
               step_.state == StepState::Undone) {
        error = append(encodeStepChunk('M', markPayload(StepMark::RedoBegun)), true);
    }
    if (error != 0) {
        fs.close(fd);
        forced.close();
        return outcome(UndoStatus::Failed, errorText(error));
    }
    const bool undo = direction_ == StepDirection::Undo;
    // The records read are not needed any more: their room takes the images.
    StepOutcome result = finish(fd, undo ? earliest : step_.after, size,
                                undo ? step_.header.sizeBefore : step_.header.sizeAfter, current);
    forced.close();
    return result;
}

StepOutcome RecordStepRun::finish(int fd, const std::vector<BeforeImage>& images,
                                  std::uint64_t size, std::uint64_t wantedSize, std::string& room) {
    FileSystem& fs = fileSystem();
    int error = writeImages(fd, images, room);
    // The size cuts the padding of a journaled fragment.
    if (error == 0 && (size != wantedSize || wantedSize % RECORD != 0)) {
        error = fs.ftruncate(fd, static_cast<long long>(wantedSize)).error;
    }
    if (error == 0) error = fs.fsync(fd).error;
    fs.close(fd);
    if (error != 0) return outcome(UndoStatus::Failed, errorText(error));
    // Only once the database holds the bytes for good; a mark lost with a
    // crash leaves the step begun, and the next undo writes the same bytes.
    const StepMark done = direction_ == StepDirection::Undo ? StepMark::Undone : StepMark::Redone;
    append(encodeStepChunk('M', markPayload(done)), false);
    StepOutcome result = outcome(UndoStatus::Done, "");
    result.records = images.size();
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
    // Which file the name holds now.
    std::string bytes;
    FileInfo info;
    const int read = readAll(target, KEPT_FLAGS, bytes, &info);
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
        } else if (bytes.size() != size) {
            refusal = target + " changed its size since the step (" + std::to_string(size) +
                      " bytes then, " + std::to_string(bytes.size()) + " now)";
        } else if (kyt::crc32(bytes) != crc) {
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
// `room` takes the step file's bytes.
bool entryOf(const std::string& folder, unsigned number, unsigned owner, HistoryEntry& entry,
             std::string& room) {
    StepRead read = loadStep(folder, number, owner, &room);
    if (read.status == StepLoad::Incomplete) return false;
    entry.number = number;
    entry.status = read.status;
    entry.reason = std::move(read.reason);
    entry.bytes = read.bytes;
    entry.step = std::move(read.step);
    entry.records = earliestOffsets(entry.step).size();
    if (entry.status == StepLoad::Loaded) {
        if (entry.step.header.kind == StepKind::Records && entry.step.batches == 0) return false;
        if (entry.step.header.kind == StepKind::Replace &&
            !replacementBegan(folder, number, entry.step)) {
            return false;
        }
    }
    return true;
}

// The undo journal of an earlier version as the newest step; false when
// there is none (or it holds no record).
bool legacyEntry(const std::string& databasePath, HistoryEntry& entry) {
    const JournalRead legacy = readUndoJournalFile(databasePath);
    if (legacy.status == JournalLoad::Missing) return false;
    entry.legacy = true;
    entry.status = legacy.status == JournalLoad::Loaded      ? StepLoad::Loaded
                   : legacy.status == JournalLoad::Damaged   ? StepLoad::Damaged
                   : legacy.status == JournalLoad::Untrusted ? StepLoad::Untrusted
                                                             : StepLoad::Unreadable;
    entry.reason = legacy.reason;
    entry.step = stepOfJournal(legacy.journal, baseName(databasePath));
    entry.records = earliestOffsets(entry.step).size();
    return entry.status != StepLoad::Loaded || !entry.step.before.empty();
}

}  // namespace

std::vector<HistoryEntry> readHistory(const std::string& databasePath, StepImages images) {
    const std::string folder = historyFolderOf(databasePath);
    const unsigned owner = ownerOf(databasePath);
    std::vector<HistoryEntry> entries;
    // A list of the steps holds one step's images at a time.
    const auto drop = [images](HistoryEntry& entry) {
        if (images == StepImages::Kept) return;
        entry.step.before = std::vector<BeforeImage>();
        entry.step.after = std::vector<BeforeImage>();
    };
    std::string room;
    for (const unsigned number : listSteps(folder)) {
        HistoryEntry entry;
        if (!entryOf(folder, number, owner, entry, room)) continue;
        drop(entry);
        entries.push_back(std::move(entry));
    }
    HistoryEntry legacy;
    if (legacyEntry(databasePath, legacy)) {
        drop(legacy);
        legacy.number = entries.empty() ? 1 : entries.back().number + 1;
        entries.push_back(std::move(legacy));
    }
    return entries;
}

std::vector<HistoryEntry> readHistoryTop(const std::string& databasePath) {
    const std::string folder = historyFolderOf(databasePath);
    const unsigned owner = ownerOf(databasePath);
    HistoryEntry legacy;
    const bool hasLegacy = legacyEntry(databasePath, legacy);
    std::vector<HistoryEntry> entries;  // newest first until reversed
    const std::vector<unsigned> numbers = listSteps(folder);
    std::string room;
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
        HistoryEntry entry;
        if (!entryOf(folder, *it, owner, entry, room)) continue;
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
    std::vector<BeforeImage> sorted;
    return refusalWith(step, earliestOf(step, sorted), direction, size, identity, current);
}

namespace {

std::string refusalWith(const DecodedStep& step, const std::vector<BeforeImage>& earliest,
                        StepDirection direction, std::uint64_t size, DatabaseIdentity identity,
                        const std::string& current) {
    const StepHeader& header = step.header;
    if (identity != header.after) return "the database was replaced since the command";
    const bool begun = step.state == StepState::UndoBegun || step.state == StepState::RedoBegun;
    const std::uint64_t expected =
        direction == StepDirection::Undo ? header.sizeAfter : header.sizeBefore;
    if (begun ? size != header.sizeBefore && size != header.sizeAfter : size != expected) {
        return "the database changed its size since the command (" + std::to_string(expected) +
               " bytes then, " + std::to_string(size) + " now)";
    }
    if (begun) {
        // Half-way: each record holds its old bytes or its new ones, or
        // (cut by a kill inside it) some of each.
        for (std::size_t i = 0; i < earliest.size(); ++i) {
            const bool either =
                holds(current, i, earliest[i]) ||
                (i < step.after.size() && bytesOfEither(current, i, earliest[i], step.after[i]));
            // A fragment is compared by what of it the file holds.
            if (!either && earliest[i].offset + RECORD <= std::min(size, header.sizeBefore)) {
                return recordText(earliest[i].offset) +
                       " holds neither its bytes before the step nor after it";
            }
        }
        return "";
    }
    if (direction == StepDirection::Undo && step.after.empty()) {
        if (step.sealed && kyt::crc32(current) != step.sealCrc) {
            return "records the step changed were changed since (their checksum differs)";
        }
        return "";
    }
    const std::vector<BeforeImage>& want = direction == StepDirection::Undo ? step.after : earliest;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i].offset + RECORD > size) continue;  // a fragment: cut by the size
        if (!holds(current, i, want[i])) {
            return recordText(want[i].offset) + " was changed since the step was " +
                   (direction == StepDirection::Undo ? "made" : "taken back");
        }
    }
    return "";
}

}  // namespace

StepOutcome takeStep(const std::string& databasePath, StepDirection direction, bool force) {
    std::vector<HistoryEntry> entries = readHistoryTop(databasePath);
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
    if (result.status == UndoStatus::Done && force && direction == StepDirection::Undo) {
        trimHistory(folder, entry.number + 1);
    }
    return result;
}

StepOutcome stepBytes(const std::string& databasePath, std::optional<unsigned> number,
                      std::string& before, std::string& after) {
    std::vector<HistoryEntry> entries = readHistory(databasePath);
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
    const std::string folder = historyFolderOf(databasePath);
    const std::string target = stepTargetPath(folder, step.header);
    std::string now;
    FileInfo info;
    int error =
        readAll(entry->legacy ? databasePath : target, DATABASE_FLAGS & ~O_RDWR, now, &info);
    if (error == ENOENT) {
        now.clear();
        error = 0;
    }
    if (error != 0) {
        result.status = UndoStatus::Failed;
        result.reason = errorText(error);
        return result;
    }
    if (step.header.kind == StepKind::Replace) {
        const bool undone = step.state == StepState::Undone;
        before.clear();
        after = now;
        if (undone) {
            before = now;
            readAll(stepFilePath(folder, entry->number, ".new"), KEPT_FLAGS, after);
        } else if (!step.header.noFileBefore) {
            readAll(stepFilePath(folder, entry->number, ".old"), KEPT_FLAGS, before);
        }
        result.status = UndoStatus::Done;
        return result;
    }
    const std::vector<BeforeImage> earliest = earliestBeforeImages(step);
    if (step.state == StepState::Applied && step.after.empty()) {
        std::string current;
        for (const BeforeImage& image : earliest) {
            current.append(image.offset < now.size()
                               ? now.substr(static_cast<std::size_t>(image.offset), RECORD)
                               : std::string());
        }
        const std::string refusal =
            refusalOf(step, StepDirection::Undo, now.size(), {info.device, info.inode}, current);
        if (!refusal.empty()) {
            result.status = UndoStatus::Refused;
            result.reason = refusal;
            return result;
        }
    }
    after = now;
    if (step.state != StepState::Applied || !step.after.empty()) {
        after.resize(std::max<std::size_t>(after.size(), step.header.sizeAfter), '\0');
        for (const BeforeImage& image : step.after) {
            const auto at = static_cast<std::size_t>(image.offset);
            if (after.size() < at + RECORD) after.resize(at + RECORD, '\0');
            std::memcpy(after.data() + at, image.bytes.data(), RECORD);
        }
        after.resize(static_cast<std::size_t>(step.header.sizeAfter));
    }
    before = after;
    for (const BeforeImage& image : earliest) {
        const auto at = static_cast<std::size_t>(image.offset);
        if (before.size() < at + RECORD) before.resize(at + RECORD, '\0');
        std::memcpy(before.data() + at, image.bytes.data(), RECORD);
    }
    before.resize(static_cast<std::size_t>(step.header.sizeBefore), '\0');
    result.status = UndoStatus::Done;
    result.records = earliest.size();
    return result;
}
