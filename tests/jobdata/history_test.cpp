// The job's history on the in-memory file system: the order of undo's
// writes and fsyncs, undo and redo finished after any failed call, the
// earliest before-image of a record, an import that fails at any call,
// the history's limits, and damaged or cut steps refused or taken as torn.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "jobdata/database_replace.h"
#include "jobdata/history_format.h"
#include "jobdata/history_undo.h"
#include "jobdata/pointdb.h"
#include "jobdata/undo_journal_writer.h"
#include "tests/support/job_fixture.h"
#include "tests/support/memory_file_system.h"

namespace {

using testjob::FsCall;
using testjob::MemoryFileSystem;

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
const std::string DB = "db.001";

// A step of a Run Snap on a database of ten records that rewrote the second
// one, whose old bytes are all 1.
StepHeader headerOfTen() {
    StepHeader header;
    header.sizeBefore = header.sizeAfter = 10 * RECORD;
    header.command = "snap_chainages Run Snap";
    header.file = DB;
    return header;
}

BeforeImage recordOfTen() {
    BeforeImage old;
    old.offset = RECORD;
    old.bytes.fill(1);
    return old;
}
const std::string STEP_1 = "job.history/00000001.step";

std::string originalDb(std::size_t records = 3000) {
    std::vector<PointRecord> points;
    for (std::size_t i = 0; i < records; ++i) {
        points.push_back(testjob::makePoint({static_cast<std::uint16_t>(i), static_cast<double>(i),
                                             1.0, 7, static_cast<float>(i), 0.0f},
                                            static_cast<unsigned>(i)));
    }
    return testjob::pointDbBytes(points) + "frag";
}

// A command that rewrites every third record's chainage.
void rewriteSome(const char* command = "cmd") {
    PointDb db;
    ASSERT_TRUE(db.openPath(DB, command));
    PointRecord record;
    for (std::size_t i = 0; db.readNext(record) == ReadOutcome::Record; ++i) {
        if (i % 3 != 0) continue;
        record.setChainage(record.chainage() + 1000.0f);
        db.rewriteCurrent(record);
    }
    ASSERT_TRUE(db.close());
}

// The header of a step of command "cmd" over the database as it is, of
// the same size after as before.
JournalHeader headerOfTheDatabase(MemoryFileSystem& fs, std::size_t size) {
    FileInfo info;
    const int fd = static_cast<int>(fs.open(DB, 0).value);
    EXPECT_TRUE(fs.fstat(fd, info).ok());
    fs.close(fd);
    JournalHeader header;
    header.command = "cmd";
    header.sizeBefore = header.sizeAfter = size;
    header.database = {info.device, info.inode};
    return header;
}

StepOutcome take(StepDirection direction) {
    return takeStep(DB, direction, false);
}

// Undo changes the database only once its step holds what redo needs and
// says undo began (fsynced); it says the step is undone only after the
// database is fsynced. Two fsyncs in all.
TEST(History, UndoMarksTheStepUndoneOnlyOnceTheDatabaseIsDurable) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    const std::string original = originalDb();
    fs.setFile(DB, original);
    rewriteSome();
    fs.clearLog();
    ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
    EXPECT_TRUE(fs.fileBytes(DB) == original);
    std::vector<std::string> kinds;
    for (const std::string& line : fs.logOf({"pwrite", "fsync", "truncate", "unlink"})) {
        std::string kind = line.substr(0, line.find('@'));
        if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
    }
    const std::vector<std::string> want = {"pwrite " + STEP_1, "fsync " + STEP_1,
                                           "pwrite " + DB,     "truncate " + DB,
                                           "fsync " + DB,      "pwrite " + STEP_1};
    EXPECT_EQ(kinds, want);
    EXPECT_EQ(fs.logOf({"fsync"}).size(), 2u);
}

// Undo puts adjacent records back with one write per stretch of them, not
// one per record.
TEST(History, UndoWritesEachStretchOfAdjacentRecordsAtOnce) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    const std::string original = originalDb();
    fs.setFile(DB, original);
    {
        PointDb db;
        ASSERT_TRUE(db.openPath(DB, "cmd"));
        PointRecord record;
        for (std::size_t i = 0; db.readNext(record) == ReadOutcome::Record; ++i) {
            if ((i < 100 || i >= 1100) && (i < 2000 || i >= 2500)) continue;
            record.setChainage(record.chainage() + 1000.0f);
            db.rewriteCurrent(record);
        }
        ASSERT_TRUE(db.close());
    }
    fs.clearLog();
    ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
    EXPECT_TRUE(fs.fileBytes(DB) == original);
    std::vector<std::string> writes;
    for (const std::string& line : fs.logOf({"pwrite"})) {
        if (line.rfind("pwrite " + DB + "@", 0) == 0) writes.push_back(line);
    }
    EXPECT_EQ(writes,
              (std::vector<std::string>{"pwrite " + DB + "@" + std::to_string(100 * RECORD),
                                        "pwrite " + DB + "@" + std::to_string(2000 * RECORD)}));
}

// The bytes a record had before the command are its first before-image:
// one journaled again later (as a second pass would) must not win.
TEST(History, TheEarliestBeforeImageOfARecordIsPutBack) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    const std::string original = originalDb(10);
    fs.setFile(DB, original);
    const JournalHeader header = headerOfTheDatabase(fs, original.size());
    JournalBatch first, second;
    first.add(RECORD, reinterpret_cast<const unsigned char*>(original.data()) + RECORD);
    std::string later = original.substr(RECORD, RECORD);
    later[20] ^= 1;
    second.add(RECORD, reinterpret_cast<const unsigned char*>(later.data()));
    {
        UndoJournalWriter writer(DB);
        ASSERT_TRUE(writer.begin(header, 0644, first.sealed()));
        ASSERT_TRUE(writer.append(second.sealed()));
    }
    ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
    EXPECT_TRUE(fs.fileBytes(DB) == original);
}

// Writes `bytes` over the file in place, as another program would: the
// same file, not a new one.
void overwrite(MemoryFileSystem& fs, const std::string& path, const std::string& bytes) {
    const int fd = static_cast<int>(fs.open(path, O_RDWR).value);
    ASSERT_TRUE(fs.pwrite(fd, bytes.data(), bytes.size(), 0).ok());
    fs.close(fd);
}

// Bytes of every record of `db` changed (the x of each point).
std::string changedRecords(const std::string& db) {
    std::string bytes = db;
    for (std::size_t at = 0; at + RECORD <= bytes.size(); at += RECORD) bytes[at + 20] ^= 0x55;
    return bytes;
}

// A step whose batches journal records out of order and some twice (as a
// second pass would), over more records than undo reads at a time: each
// record gets its earliest image back, and redo its bytes after the step.
TEST(History, RecordsJournaledTwiceAndOutOfOrderAreUndoneAndRedoneExactly) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    const std::string original = originalDb(5000);
    fs.setFile(DB, original);
    const std::string after = changedRecords(original);
    const JournalHeader header = headerOfTheDatabase(fs, original.size());
    const auto image = [](const std::string& bytes, std::size_t record) {
        return reinterpret_cast<const unsigned char*>(bytes.data()) + record * RECORD;
    };
    // Records 4999 down to 2000 first; then 0 to 2999, those from 2000 with
    // the bytes the first pass gave them.
    JournalBatch first, second;
    for (std::size_t r = 5000; r-- > 2000;) first.add(r * RECORD, image(original, r));
    for (std::size_t r = 0; r < 3000; ++r) {
        second.add(r * RECORD, image(r < 2000 ? original : after, r));
    }
    {
        UndoJournalWriter writer(DB);
        ASSERT_TRUE(writer.begin(header, 0644, first.sealed()));
        ASSERT_TRUE(writer.append(second.sealed()));
        overwrite(fs, DB, after);
        writer.close();
    }
    const StepOutcome undone = take(StepDirection::Undo);
    ASSERT_EQ(undone.status, UndoStatus::Done) << undone.reason;
    EXPECT_EQ(undone.records, 5000u);
    EXPECT_TRUE(fs.fileBytes(DB) == original);
    const StepOutcome redone = take(StepDirection::Redo);
    ASSERT_EQ(redone.status, UndoStatus::Done) << redone.reason;
    EXPECT_TRUE(fs.fileBytes(DB) == after);
    ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
    EXPECT_TRUE(fs.fileBytes(DB) == original);
}

// A step of more records than undo reads at a time, whose database differs
// from it only in its last record: the whole check comes before any write,
// so undo (against the seal) and redo (against the records undo left)
// refuse with nothing written.
TEST(History, AChangeInTheLastRecordIsRefusedBeforeAnythingIsWritten) {
    for (const StepDirection direction : {StepDirection::Undo, StepDirection::Redo}) {
        SCOPED_TRACE(direction == StepDirection::Undo ? "undo" : "redo");
        MemoryFileSystem fs;
        testjob::ScopedFileSystem scoped(fs);
        fs.setFile(DB, originalDb(6000));
        {
            PointDb db;
            ASSERT_TRUE(db.openPath(DB, "cmd"));
            PointRecord record;
            while (db.readNext(record) == ReadOutcome::Record) {
                record.setChainage(record.chainage() + 1000.0f);
                db.rewriteCurrent(record);
            }
            ASSERT_TRUE(db.close());
        }
        if (direction == StepDirection::Redo) {
            ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
        }
        std::string bytes = fs.fileBytes(DB);
        bytes[5999 * RECORD + 30] ^= 1;
        overwrite(fs, DB, bytes);
        const std::string step = fs.fileBytes(STEP_1);
        fs.clearLog();
        const StepOutcome outcome = take(direction);
        EXPECT_EQ(outcome.status, UndoStatus::Refused) << outcome.reason;
        EXPECT_EQ(outcome.reason, direction == StepDirection::Undo
                                      ? "records the step changed were changed since (their "
                                        "checksum differs)"
                                      : "record 6000 was changed since the step was taken back");
        EXPECT_TRUE(fs.logOf({"write", "pwrite", "truncate", "fsync"}).empty());
        EXPECT_TRUE(fs.fileBytes(DB) == bytes);
        EXPECT_EQ(fs.fileBytes(STEP_1), step);
    }
}

// The history believes a step that the user running the program owns, or
// the owner of the database, and no other.
TEST(History, AStepIsTrustedWhenTheProcessOrTheDatabasesOwnerOwnsIt) {
    struct Case {
        unsigned stepOwner, databaseOwner, processOwner;
        bool trusted;
    } cases[] = {
        {500, 500, 500, true},  {500, 600, 500, true}, {500, 500, 600, true},
        {700, 600, 500, false}, {0, 600, 500, false},  {500, 600, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.stepOwner << " " << c.databaseOwner << " " << c.processOwner);
        MemoryFileSystem fs;
        testjob::ScopedFileSystem scoped(fs);
        const std::string original = originalDb(30);
        fs.setFile(DB, original);
        rewriteSome();
        fs.setFileOwner(STEP_1, c.stepOwner);
        fs.setFileOwner(DB, c.databaseOwner);
        fs.setProcessOwner(c.processOwner);
        const std::vector<HistoryEntry> history = readHistory(DB);
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(history[0].status, c.trusted ? StepLoad::Loaded : StepLoad::Untrusted);
        const StepOutcome outcome = take(StepDirection::Undo);
        EXPECT_EQ(outcome.status, c.trusted ? UndoStatus::Done : UndoStatus::Refused);
        EXPECT_EQ(fs.fileBytes(DB) == original, c.trusted);
    }
}

// A fault at any call of an undo or a redo leaves a state the next run
// finishes, to the exact bytes.
TEST(History, AnUndoOrRedoFailedAtAnyCallIsFinishedByTheNextRun) {
    const FsCall kinds[] = {FsCall::Open,  FsCall::Pread,     FsCall::Pwrite,
                            FsCall::Fsync, FsCall::Ftruncate, FsCall::Fstat};
    int runs = 0, failed = 0;
    for (const bool records : {true, false}) {
        for (const FsCall kind : kinds) {
            for (int nth = 1; nth <= 8; ++nth) {
                for (const StepDirection direction : {StepDirection::Undo, StepDirection::Redo}) {
                    SCOPED_TRACE(testing::Message()
                                 << (records ? "records" : "import") << " call "
                                 << static_cast<int>(kind) << " #" << nth
                                 << (direction == StepDirection::Undo ? " undo" : " redo"));
                    MemoryFileSystem fs;
                    testjob::ScopedFileSystem scoped(fs);
                    const std::string original = originalDb(500);
                    fs.setFile(DB, original);
                    if (records) {
                        rewriteSome();
                    } else {
                        std::string error;
                        ASSERT_EQ(replaceFileAsStep(DB, originalDb(20), "import", error),
                                  Replacement::Written);
                    }
                    const std::string after = fs.fileBytes(DB);
                    if (direction == StepDirection::Redo) {
                        ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
                    }
                    fs.failCall(kind, nth == 3 ? ENOSPC : EIO, nth);
                    const StepOutcome first = take(direction);
                    fs.clearFaults();
                    failed += first.status != UndoStatus::Done;
                    ++runs;
                    ASSERT_NE(first.status, UndoStatus::Refused) << first.reason;
                    const StepOutcome again = take(direction);
                    if (first.status == UndoStatus::Done) {
                        // Done, or its mark (written without a wait) lost: finished again.
                        EXPECT_NE(again.status, UndoStatus::Refused) << again.reason;
                        EXPECT_NE(again.status, UndoStatus::Failed) << again.reason;
                    } else {
                        ASSERT_EQ(again.status, UndoStatus::Done) << again.reason;
                    }
                    const std::string& want = direction == StepDirection::Undo ? original : after;
                    EXPECT_TRUE(fs.fileBytes(DB) == want);
                }
            }
        }
    }
    EXPECT_GT(failed, runs / 4);
    std::printf("%d undos and redos, %d of them failed and finished by a rerun\n", runs, failed);
}

// A write of undo cut inside a record (as a kill in the middle of a long
// pwrite leaves it, at a page of the file) and then failed: the record holds
// the start of its old bytes and the end of its new ones, and the next undo
// still finishes.
TEST(History, ARecordCutByAnInterruptedUndoIsFinishedByTheNextOne) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    const std::string original = originalDb(50);
    fs.setFile(DB, original);
    {
        PointDb db;
        ASSERT_TRUE(db.openPath(DB, "cmd"));
        PointRecord record;
        while (db.readNext(record) == ReadOutcome::Record) {
            record.setX(record.x() + 0.123456789);  // every byte of x changes
            db.rewriteCurrent(record);
        }
        ASSERT_TRUE(db.close());
    }
    fs.shortenCall(FsCall::Pwrite, 18, 2);  // the records' write, cut inside x
    fs.failCall(FsCall::Pwrite, EIO, 3);
    ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Failed);
    fs.clearFaults();
    ASSERT_NE(fs.fileBytes(DB).substr(0, RECORD), original.substr(0, RECORD));
    const StepOutcome again = take(StepDirection::Undo);
    EXPECT_EQ(again.status, UndoStatus::Done) << again.reason;
    EXPECT_TRUE(fs.fileBytes(DB) == original);
}

// An import that fails at any call leaves the database and the step before
// it as they were, and no file of its own.
TEST(History, AFailedImportLeavesTheStepBeforeIt) {
    const FsCall kinds[] = {
        FsCall::Open,        FsCall::CreateTemporary, FsCall::Write,         FsCall::Fsync,
        FsCall::LinkUnnamed, FsCall::Rename,          FsCall::OpenDirectory, FsCall::Fstat};
    for (const FsCall kind : kinds) {
        for (int nth = 1; nth <= 3; ++nth) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(kind) << " #" << nth);
            MemoryFileSystem fs;
            testjob::ScopedFileSystem scoped(fs);
            const std::string original = originalDb(200);
            fs.setFile(DB, original);
            rewriteSome();
            const std::string snapped = fs.fileBytes(DB);
            const std::vector<std::string> files = fs.filePaths();
            const std::string step = fs.fileBytes(STEP_1);
            fs.clearLog();
            fs.failCall(kind, EIO, nth);
            std::string error;
            const Replacement replaced = replaceFileAsStep(DB, originalDb(5), "import", error);
            fs.clearFaults();
            if (replaced == Replacement::Written) continue;
            EXPECT_TRUE(fs.fileBytes(DB) == snapped);
            EXPECT_EQ(fs.filePaths(), files);
            EXPECT_EQ(fs.fileBytes(STEP_1), step);
            ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
            EXPECT_TRUE(fs.fileBytes(DB) == original);
        }
    }
}

// An import killed after its step's header was written but before the old
// file got its second name (or before the rename) changed nothing: undo
// passes over it to the step before.
TEST(History, AnImportKilledBeforeItsRenameIsNoStep) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    const std::string original = originalDb(100);
    fs.setFile(DB, original);
    rewriteSome();
    FileInfo info;
    const int fd = static_cast<int>(fs.open(DB, 0).value);
    ASSERT_TRUE(fs.fstat(fd, info).ok());
    fs.close(fd);
    StepHeader header;
    header.kind = StepKind::Replace;
    header.file = DB;
    header.command = "import";
    header.sizeBefore = original.size();
    header.before = {info.device, info.inode};
    header.after = {info.device, info.inode + 1};
    fs.setFile("job.history/00000002.step", encodeStepHeader(header));
    EXPECT_EQ(readHistory(DB).size(), 1u);
    ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
    EXPECT_TRUE(fs.fileBytes(DB) == original);
}

// An import's durable commit: the new file, the step (with the old file's
// second name) and the two folders: four fsyncs.
TEST(History, AnImportMakesFourFsyncs) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    fs.setFile(DB, originalDb(100));
    fs.addDirectory("job.history");
    fs.clearLog();
    std::string error;
    ASSERT_EQ(replaceFileAsStep(DB, originalDb(50), "import", error), Replacement::Written);
    EXPECT_EQ(fs.logOf({"fsync", "fsync-dir"}).size(), 4u);
    // The same bytes again: nothing written, nothing synced.
    fs.clearLog();
    ASSERT_EQ(replaceFileAsStep(DB, originalDb(50), "import", error), Replacement::Unchanged);
    EXPECT_TRUE(fs.logOf({"write", "fsync", "fsync-dir", "rename", "link"}).empty());
}

// A new step learns that the command's step below it began from that
// step's sealed tail: the images are not read back (5 MB for every record
// of the largest database), and the step is kept.
TEST(History, ANewStepReadsNoImagesOfTheSealedStepBelowIt) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    fs.setFile(DB, originalDb());
    rewriteSome();
    ASSERT_EQ(listSteps("job.history"), (std::vector<unsigned>{1}));
    const int reads = fs.calls(FsCall::Read);
    std::string error;
    ASSERT_EQ(replaceFileAsStep("snap4", "rows", "save", error), Replacement::Written);
    EXPECT_EQ(fs.calls(FsCall::Read), reads);
    EXPECT_EQ(listSteps("job.history"), (std::vector<unsigned>{1, 2}));
    // A step below that never began still goes: a header with no batch.
    fs.setFile("job.history/00000003.step", fs.fileBytes(STEP_1).substr(0, 60));
    ASSERT_EQ(replaceFileAsStep("snap4", "rows 2", "save", error), Replacement::Written);
    EXPECT_EQ(listSteps("job.history"), (std::vector<unsigned>{1, 2, 4}));
}

// 150 steps keep the last 100; a step larger than the byte limit is kept
// alone.
TEST(History, TheHistoryKeepsItsLimits) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    std::string error;
    for (int i = 0; i < 150; ++i) {
        ASSERT_EQ(replaceFileAsStep("snap4", "rows " + std::to_string(i), "save", error),
                  Replacement::Written);
    }
    std::vector<unsigned> steps = listSteps("job.history");
    ASSERT_EQ(steps.size(), 100u);
    EXPECT_EQ(steps.front(), 51u);
    EXPECT_EQ(steps.back(), 150u);
    ::setenv("SURVEY_HISTORY_MIB", "1", 1);
    ASSERT_EQ(replaceFileAsStep("snap4", std::string(3 << 20, 'x'), "save", error),
              Replacement::Written);
    ASSERT_EQ(replaceFileAsStep("snap4", "small", "save", error), Replacement::Written);
    steps = listSteps("job.history");
    ::unsetenv("SURVEY_HISTORY_MIB");
    // The step that keeps the 3 MiB file is over the limit: it stays alone.
    EXPECT_EQ(steps, (std::vector<unsigned>{152}));
    EXPECT_EQ(takeStep("db.001", StepDirection::Undo, false).status, UndoStatus::Done);
    EXPECT_EQ(fs.fileBytes("snap4"), std::string(3 << 20, 'x'));
}

// Random flips and cuts of a sealed record step and of an import's step:
// each is refused with nothing written, or (a cut at a chunk, or inside
// the last one) taken as torn; never a partial or wrong undo.
TEST(History, DamagedOrCutStepsAreRefusedOrTakenAsTorn) {
    std::mt19937 rng(1717);
    int refused = 0, torn = 0, undone = 0;
    for (int run = 0; run < 1000; ++run) {
        SCOPED_TRACE(run);
        MemoryFileSystem fs;
        testjob::ScopedFileSystem scoped(fs);
        const std::string original = originalDb(300);
        fs.setFile(DB, original);
        if (run % 2 == 0) {
            rewriteSome();
        } else {
            std::string error;
            ASSERT_EQ(replaceFileAsStep(DB, originalDb(30), "import", error), Replacement::Written);
        }
        const std::string after = fs.fileBytes(DB);
        std::string step = fs.fileBytes(STEP_1);
        const bool cut = run % 4 >= 2;
        if (cut) {
            step.resize(std::uniform_int_distribution<std::size_t>(0, step.size() - 1)(rng));
        } else {
            const std::size_t at =
                std::uniform_int_distribution<std::size_t>(0, step.size() - 1)(rng);
            step[at] = static_cast<char>(step[at] ^ (1 << (rng() % 8)));
        }
        fs.setFile(STEP_1, step);
        const StepOutcome outcome = take(StepDirection::Undo);
        if (!cut) {
            EXPECT_EQ(outcome.status, UndoStatus::Refused) << outcome.reason;
        }
        switch (outcome.status) {
            case UndoStatus::Refused:
                ++refused;
                EXPECT_TRUE(fs.fileBytes(DB) == after);
                EXPECT_EQ(fs.fileBytes(STEP_1), step);
                break;
            case UndoStatus::NothingToUndo:
                // A step cut before its first whole batch never began.
                ++torn;
                EXPECT_TRUE(cut);
                EXPECT_TRUE(fs.fileBytes(DB) == after);
                break;
            case UndoStatus::Done:
                ++undone;
                EXPECT_TRUE(cut) << outcome.reason << " size " << step.size() << " run " << run;
                EXPECT_TRUE(fs.fileBytes(DB) == original);
                break;
            case UndoStatus::Failed:
                ADD_FAILURE() << outcome.reason;
                break;
        }
    }
    std::printf(
        "1000 flips and cuts: %d refused, %d torn before a batch, %d undone from the "
        "whole part\n",
        refused, torn, undone);
    EXPECT_EQ(refused, 500);  // every flip
    EXPECT_EQ(torn + undone, 500);
}

// The command's chunks (batches, commits, its seal) all come before undo's
// after-images: a commit or a seal after them is refused, not taken in
// while the after-images without their mark are cut off as torn.
TEST(History, AChunkOfTheCommandAfterTheAfterImagesIsRefused) {
    const BeforeImage old = recordOfTen();
    BeforeImage now = old;
    now.bytes.fill(2);
    const std::string head = encodeStepHeader(headerOfTen());
    const std::string batch = imagesChunk('B', std::vector<BeforeImage>{old});
    const std::string after = imagesChunk('A', std::vector<BeforeImage>{now});
    const std::string commit = encodeStepChunk('C', commitPayload(0, 1));
    const std::string seal = encodeStepChunk('S', sealPayload(7, 1));
    struct Case {
        const char* what;
        std::string bytes;
        StepDecode decoded;
        std::size_t torn;
    };
    const Case cases[] = {
        {"sealed, then after-images without their mark", head + batch + commit + seal + after,
         StepDecode::Whole, after.size()},
        {"a seal after the after-images", head + batch + commit + after + seal, StepDecode::Damaged,
         0},
        {"a commit after the after-images", head + batch + after + commit, StepDecode::Damaged, 0},
    };
    for (const Case& c : cases) {
        DecodedStep step;
        std::string error;
        ASSERT_EQ(decodeStep(c.bytes, step, error), c.decoded) << c.what << ": " << error;
        if (c.decoded != StepDecode::Whole) continue;
        EXPECT_TRUE(step.sealed) << c.what;
        EXPECT_EQ(step.tornBytes, c.torn) << c.what;
        EXPECT_TRUE(step.after.empty()) << c.what;
    }
}

// A step of `records` records of which those `changed` says had bytes
// `first` to `last` changed by the command (its one batch journals them
// all, as a command that changed some back would).
struct ChangedStep {
    std::string before;
    std::string after;
};

ChangedStep writeChangedStep(MemoryFileSystem& fs, std::size_t records, std::size_t first,
                             std::size_t last, bool (*changed)(std::size_t)) {
    ChangedStep step;
    step.before = originalDb(records);
    step.after = step.before;
    for (std::size_t r = 0; r < records; ++r) {
        if (!changed(r)) continue;
        for (std::size_t b = first; b <= last; ++b) step.after[r * RECORD + b] ^= 0x5A;
    }
    fs.setFile(DB, step.before);
    JournalBatch batch;
    for (std::size_t r = 0; r < records; ++r) {
        batch.add(r * RECORD,
                  reinterpret_cast<const unsigned char*>(step.before.data()) + r * RECORD);
    }
    UndoJournalWriter writer(DB);
    EXPECT_TRUE(writer.begin(headerOfTheDatabase(fs, step.before.size()), 0644, batch.sealed()));
    overwrite(fs, DB, step.after);
    writer.close();
    return step;
}

// Undo keeps what redo needs as the changes of the records' bytes where
// those fit in what it holds (a change of a few bytes, one cut by the pieces
// the step is read in, records the command left as they were), else as
// whole after-images; either way undo, redo and undo again give the exact
// bytes, and the step's after-images are the records' bytes after it.
TEST(History, UndoKeepsWhatRedoNeedsAsChangesOrWholeImagesAndBothAreExact) {
    struct Case {
        const char* what;
        std::size_t records, first, last;
        bool (*changed)(std::size_t);
        bool asChanges;
    };
    const auto every = [](std::size_t) { return true; };
    const auto even = [](std::size_t r) { return r % 2 == 0; };
    const Case cases[] = {
        {"one byte of each record", 3000, 20, 20, every, true},
        {"a stretch of 31 bytes, over several pieces", 6000, 10, 40, every, true},
        {"the first and last bytes, every other record unchanged", 3000, 0, 76, even, true},
        {"whole records, more than undo holds", 14000, 0, 76, every, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFileSystem fs;
        testjob::ScopedFileSystem scoped(fs);
        const ChangedStep bytes = writeChangedStep(fs, c.records, c.first, c.last, c.changed);
        const std::string made = fs.fileBytes(STEP_1);
        ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
        EXPECT_TRUE(fs.fileBytes(DB) == bytes.before);
        DecodedStep step;
        std::string error;
        ASSERT_EQ(decodeStep(fs.fileBytes(STEP_1), step, error), StepDecode::Whole) << error;
        EXPECT_EQ(step.changeSpans.empty(), !c.asChanges);
        EXPECT_EQ(step.afterSpans.empty(), c.asChanges);
        if (c.asChanges) {
            // Each record's change and two bytes, not its offset and 77.
            std::size_t changes = 0;
            for (std::size_t r = 0; r < c.records; ++r) {
                changes += 2 + (c.changed(r) ? c.last - c.first + 1 : 0);
            }
            EXPECT_EQ(fs.fileBytes(STEP_1).size(), made.size() + 9 + changes + 4 + 14 + 14);
        }
        ASSERT_EQ(step.after.size(), c.records);
        for (std::size_t r = 0; r < c.records; ++r) {
            ASSERT_EQ(step.after[r].offset, r * RECORD);
            ASSERT_EQ(std::string(step.after[r].bytes.begin(), step.after[r].bytes.end()),
                      bytes.after.substr(r * RECORD, RECORD))
                << "record " << r;
        }
        const StepOutcome redone = take(StepDirection::Redo);
        ASSERT_EQ(redone.status, UndoStatus::Done) << redone.reason;
        EXPECT_EQ(redone.records, c.records);
        EXPECT_TRUE(fs.fileBytes(DB) == bytes.after);
        ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
        EXPECT_TRUE(fs.fileBytes(DB) == bytes.before);
        std::string before, after;
        ASSERT_EQ(stepBytes(DB, std::nullopt, before, after).status, UndoStatus::Done);
        EXPECT_TRUE(before == bytes.before);
        EXPECT_TRUE(after == bytes.after);
    }
}

// A step whose undo kept its after-images whole (as every undo did before
// they were kept as changes) is finished, redone and undone exactly.
TEST(History, AStepWithWholeAfterImagesIsFinishedAndRedoneExactly) {
    MemoryFileSystem fs;
    testjob::ScopedFileSystem scoped(fs);
    const ChangedStep bytes =
        writeChangedStep(fs, 3000, 60, 70, [](std::size_t r) { return r % 3 != 0; });
    // Begun with whole after-images, killed before any record was put back.
    std::vector<BeforeImage> images(3000);
    for (std::size_t r = 0; r < images.size(); ++r) {
        images[r].offset = r * RECORD;
        std::copy_n(bytes.after.data() + r * RECORD, RECORD, images[r].bytes.begin());
    }
    fs.setFile(STEP_1, fs.fileBytes(STEP_1) + imagesChunk('A', images) +
                           encodeStepChunk('M', markPayload(StepMark::UndoBegun)));
    ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
    EXPECT_TRUE(fs.fileBytes(DB) == bytes.before);
    ASSERT_EQ(take(StepDirection::Redo).status, UndoStatus::Done);
    EXPECT_TRUE(fs.fileBytes(DB) == bytes.after);
    ASSERT_EQ(take(StepDirection::Undo).status, UndoStatus::Done);
    EXPECT_TRUE(fs.fileBytes(DB) == bytes.before);
}

// Changes of after-images no undo can have written are damage, the step
// refused whole; changes no mark followed are the torn tail of an undo
// killed before it changed anything.
TEST(History, AfterImageChangesNoUndoCanHaveWrittenAreRefused) {
    const BeforeImage old = recordOfTen();
    const std::string head =
        encodeStepHeader(headerOfTen()) + imagesChunk('B', std::vector<BeforeImage>{old}) +
        encodeStepChunk('C', commitPayload(0, 1)) + encodeStepChunk('S', sealPayload(7, 1));
    const std::string mark = encodeStepChunk('M', markPayload(StepMark::UndoBegun));
    const auto changes = [](std::string payload) { return encodeStepChunk('D', payload); };
    const std::string three = std::string("\x46\x03", 2) + "abc";  // bytes 70 to 72
    BeforeImage now = old;
    std::copy_n("abc", 3, now.bytes.begin() + 70);
    struct Case {
        const char* what;
        std::string bytes;
        StepDecode decoded;
        std::size_t torn;
    };
    const Case cases[] = {
        {"the changes and their mark", head + changes(three) + mark, StepDecode::Whole, 0},
        {"the changes without their mark", head + changes(three), StepDecode::Whole,
         changes(three).size()},
        {"a change past the record's end",
         head + changes(std::string("\x46\x08", 2) + "abcdefgh") + mark, StepDecode::Damaged, 0},
        {"no change, said at another byte", head + changes(std::string("\x05\x00", 2)) + mark,
         StepDecode::Damaged, 0},
        {"a change cut short by its chunk",
         head + changes(std::string("\x46\x03", 2) + "ab") + mark, StepDecode::Damaged, 0},
        {"more changes than records", head + changes(three + three) + mark, StepDecode::Damaged, 0},
        {"whole after-images and changes",
         head + imagesChunk('A', std::vector<BeforeImage>{now}) + changes(three) + mark,
         StepDecode::Damaged, 0},
    };
    for (const Case& c : cases) {
        DecodedStep step;
        std::string error;
        ASSERT_EQ(decodeStep(c.bytes, step, error), c.decoded) << c.what << ": " << error;
        if (c.decoded != StepDecode::Whole) continue;
        EXPECT_EQ(step.tornBytes, c.torn) << c.what;
        if (c.torn == 0) {
            EXPECT_EQ(step.state, StepState::UndoBegun) << c.what;
            EXPECT_EQ(step.after, std::vector<BeforeImage>{now}) << c.what;
        } else {
            EXPECT_TRUE(step.after.empty() && step.changeSpans.empty()) << c.what;
        }
    }
}

}  // namespace
