// The point database's write-back and its undo journal under injected
// faults: every call of a scan that reads, writes or syncs fails in turn;
// after each, every record holds its old or its new bytes, the fragment
// behind the records is untouched, the journal on disk is the previous one
// or this command's, and undo gives back the bytes from before the command.
// The order of a write-back is checked on the log of the calls. Each runs
// on both ways of storing records: through the file system's mapping and
// by positioned writes alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "jobdata/pointdb.h"
#include "jobdata/single_store.h"
#include "jobdata/undo_journal.h"
#include "tests/support/job_fixture.h"
#include "tests/support/memory_file_system.h"

namespace {

using testjob::FsCall;
using testjob::MemoryFileSystem;

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
const std::string DB = "db.001";
// The command's step in the history; an earlier step is number 1.
const std::string HISTORY = "job.history";
const std::string EARLIER_STEP = "job.history/00000001.step";
const std::string STEP = "job.history/00000002.step";
// Two records in three are rewritten; the walk asks for a write-back half
// way, as a command does before it shows a notice: two write-backs.
constexpr std::size_t RECORDS = 6 * POINT_READ_RECORDS + 500;
const std::string FRAGMENT = "fragment";

// A memory file system that also keeps the place and length of each pwrite.
class WriteRecorder : public MemoryFileSystem {
public:
    FsResult pwrite(int fd, const void* from, std::size_t count, long long offset) override {
        const FsResult result = MemoryFileSystem::pwrite(fd, from, count, offset);
        if (result.ok()) writes.emplace_back(offset, static_cast<std::size_t>(result.value));
        return result;
    }
    std::vector<std::pair<long long, std::size_t>> writes;
};

std::string makeOriginalDb() {
    std::vector<PointRecord> records;
    for (std::size_t i = 0; i < RECORDS; ++i) {
        records.push_back(
            testjob::makePoint({static_cast<std::uint16_t>(i), static_cast<double>(i) * 0.5, 1.0, 7,
                                static_cast<float>(i), 0.0f},
                               static_cast<unsigned>(i)));
    }
    return testjob::pointDbBytes(records) + FRAGMENT;
}

const std::string& originalDb() {
    static const std::string bytes = makeOriginalDb();
    return bytes;
}

// The calls to fail of a kind made `calls` times: the first dozen, then
// some spread over the rest, the last one and one past it.
std::vector<int> callsToFail(int calls) {
    std::vector<int> nths;
    for (int nth = 1; nth <= calls + 1; ++nth) {
        if (nth <= 12 || nth >= calls || nth % (calls / 20 + 1) == 0) nths.push_back(nth);
    }
    return nths;
}

// Records 0, 2, 3, 5, 6, ... are rewritten: runs of two between records
// left alone.
bool rewritten(std::size_t record) {
    return record % 3 != 1;
}

PointRecord changed(PointRecord record) {
    record.setChainage(record.chainage() + 0.5f);
    record.setRoadNo(9);
    return record;
}

// The command's walk; the outcome that ended it and whether close said all
// was written.
struct WalkEnd {
    bool opened = false;
    ReadOutcome outcome = ReadOutcome::End;
    bool closed = false;
};

WalkEnd walk() {
    WalkEnd end;
    PointDb db;
    end.opened = db.openPath(DB, "cmd");
    if (!end.opened) return end;
    PointRecord record;
    for (std::size_t i = 0;; ++i) {
        if (i == RECORDS / 2 && !db.writeBack()) {
            end.outcome = ReadOutcome::WriteError;
            break;
        }
        end.outcome = db.readNext(record);
        if (end.outcome != ReadOutcome::Record) break;
        if (rewritten(i)) db.rewriteCurrent(changed(record));
    }
    end.closed = db.close();
    return end;
}

std::string newDb(const std::string& original) {
    std::string bytes = original;
    for (std::size_t i = 0; i < RECORDS; ++i) {
        if (!rewritten(i)) continue;
        PointRecord record;
        std::memcpy(record.bytes, original.data() + i * RECORD, RECORD);
        record = changed(record);
        bytes.replace(i * RECORD, RECORD, reinterpret_cast<const char*>(record.bytes), RECORD);
    }
    return bytes;
}

// The records of `now` that are neither old nor new.
int tornRecords(const std::string& now, const std::string& before, const std::string& after) {
    int torn = 0;
    for (std::size_t at = 0; at + RECORD <= before.size(); at += RECORD) {
        if (now.compare(at, RECORD, before, at, RECORD) != 0 &&
            now.compare(at, RECORD, after, at, RECORD) != 0) {
            ++torn;
        }
    }
    return torn;
}

TEST(PointDbWriteBack, JournalFirstThenOneWritePerRunOfRewrittenRecords) {
    for (const bool mapped : {true, false}) {
        SCOPED_TRACE(mapped ? "mapped" : "positioned");
        WriteRecorder fs;
        fs.setMapping(mapped);
        testjob::ScopedFileSystem scoped(fs);
        const std::string original = originalDb();
        fs.setFile(DB, original);
        const WalkEnd end = walk();
        ASSERT_TRUE(end.opened);
        EXPECT_EQ(end.outcome, ReadOutcome::End);
        EXPECT_TRUE(end.closed);
        EXPECT_TRUE(fs.fileBytes(DB) == newDb(original));

        // Every write covers whole rewritten records only, adjacent ones
        // joined; mapped, there are none.
        std::size_t written = 0;
        for (const auto& [offset, length] : fs.writes) {
            ASSERT_EQ(offset % RECORD, 0u);
            ASSERT_EQ(length % RECORD, 0u);
            const std::size_t first = static_cast<std::size_t>(offset) / RECORD;
            const std::size_t count = length / RECORD;
            for (std::size_t r = first; r < first + count; ++r) ASSERT_TRUE(rewritten(r)) << r;
            // Split only where the walk asked for a write-back.
            ASSERT_FALSE(first > 0 && rewritten(first - 1) && first != RECORDS / 2) << first;
            written += count;
        }
        std::size_t want = 0;
        for (std::size_t r = 0; r < RECORDS; ++r) want += rewritten(r);
        // Mapped, none where the processor's store may cross a page (here
        // two in three records are rewritten, some across a page).
        if (!mapped || (SINGLE_STORE_AVAILABLE && SINGLE_STORE_CROSSES_PAGES)) {
            EXPECT_EQ(written, mapped ? 0 : want);
        }

        // The step's header and first batch are on disk under its name
        // before the first record is overwritten (the new history folder's
        // name first); the later batch is fsynced before the records it
        // holds are overwritten; the database is fsynced after each
        // write-back.
        const std::vector<std::string> order =
            fs.logOf({"write", "fsync", "rename", "fsync-dir", "pwrite", "store"});
        std::vector<std::string> kinds;
        for (const std::string& line : order) {
            std::string kind = line.substr(0, line.find('@'));
            if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
        }
        const std::string put = mapped ? "store db.001" : "pwrite db.001";
        // Each commit, and the seal at the end, are appended without a wait.
        const std::string step = "write job.history/00000001.step";
        const std::string stepSynced = "fsync job.history/00000001.step";
        const std::vector<std::string> wantOrder = {
            "fsync-dir .", step,       stepSynced, "fsync-dir job.history", put, "fsync db.001",
            step,          stepSynced, put,        "fsync db.001",          step};
        // Where records across a page go by pwrite after the mapped stores.
        if (mapped) {
            kinds.erase(std::remove(kinds.begin(), kinds.end(), "pwrite db.001"), kinds.end());
        }
        EXPECT_EQ(kinds, wantOrder);
        EXPECT_EQ(fs.openDescriptors(), 0);

        const UndoResult undone = undoLastCommand(DB);
        EXPECT_EQ(undone.status, UndoStatus::Done) << undone.reason;
        EXPECT_TRUE(fs.fileBytes(DB) == original);
        EXPECT_EQ(undoLastCommand(DB).status, UndoStatus::NothingToUndo);
    }
}

// The step of an earlier command, which a failed start must leave in place.
const std::string EARLIER_JOURNAL = "an earlier command's step";

struct Fault {
    FsCall kind;
    const char* name;
};

const Fault FAULTS[] = {
    {FsCall::Open, "open"},          {FsCall::Fstat, "fstat"},
    {FsCall::Pread, "pread"},        {FsCall::Write, "write"},
    {FsCall::Pwrite, "pwrite"},      {FsCall::Fsync, "fsync"},
    {FsCall::ListDirectory, "list"}, {FsCall::OpenDirectory, "open-dir"},
    {FsCall::StoreMapped, "store"},
};

// One run of the command with the Nth call of a kind failing (and, with
// `shortFirst`, the call before it moving only part of its bytes), then the
// checks, then undo.
void runWithFault(const Fault& fault, int nth, int error, bool shortFirst, bool mapped,
                  int& injected) {
    SCOPED_TRACE(testing::Message() << fault.name << " #" << nth << " errno " << error
                                    << (shortFirst ? " after a short one" : "")
                                    << (mapped ? ", mapped" : ", positioned"));
    MemoryFileSystem fs;
    fs.setMapping(mapped);
    testjob::ScopedFileSystem scoped(fs);
    const std::string original = originalDb();
    const std::string after = newDb(original);
    fs.setFile(DB, original);
    fs.addDirectory(HISTORY);
    fs.setFile(EARLIER_STEP, EARLIER_JOURNAL);
    if (shortFirst && nth > 1) fs.shortenCall(fault.kind, 100, nth - 1);
    fs.failCall(fault.kind, error, nth);
    const WalkEnd end = walk();
    injected += fs.calls(fault.kind) >= nth;
    fs.clearFaults();

    const std::string now = fs.fileBytes(DB);
    ASSERT_EQ(now.size(), original.size());
    EXPECT_EQ(now.substr(RECORDS * RECORD), FRAGMENT);
    // A write cut short and then failed may leave the record it cut in two.
    const bool cutRecord = shortFirst && fault.kind == FsCall::Pwrite;
    EXPECT_LE(tornRecords(now, original, after), cutRecord ? 1 : 0);
    const bool complete = now == after;
    if (!complete && end.opened) {
        // The command was told: a read error or a failed write-back.
        EXPECT_TRUE(end.outcome == ReadOutcome::Error || end.outcome == ReadOutcome::WriteError ||
                    !end.closed);
    }
    // The earlier step stays untouched; this command's stands only when
    // something may have been written.
    EXPECT_EQ(fs.fileBytes(EARLIER_STEP), EARLIER_JOURNAL);
    if (!fs.hasFile(STEP)) {
        EXPECT_TRUE(now == original);
        return;
    }
    const UndoResult undone = undoLastCommand(DB);
    ASSERT_EQ(undone.status, UndoStatus::Done) << undone.reason;
    EXPECT_TRUE(fs.fileBytes(DB) == original);
    EXPECT_EQ(fs.openDescriptors(), 0);
}

TEST(PointDbWriteBack, EveryCallOfTheScanFailingInTurn) {
    int injected = 0, runs = 0;
    for (const bool mapped : {true, false}) {
        // How many calls of each kind a run without faults makes.
        MemoryFileSystem counting;
        counting.setMapping(mapped);
        {
            testjob::ScopedFileSystem scoped(counting);
            counting.setFile(DB, originalDb());
            walk();
        }
        for (const Fault& fault : FAULTS) {
            const int calls = counting.calls(fault.kind);
            // Mapped, nothing goes by pwrite where the store may cross a
            // page (elsewhere, the records whose changes lie across one).
            if (mapped && fault.kind == FsCall::Pwrite && SINGLE_STORE_CROSSES_PAGES) {
                ASSERT_EQ(calls, 0);
                continue;
            }
            ASSERT_GT(calls, 0) << fault.name;
            for (int nth : callsToFail(calls)) {
                for (int error : {EIO, ENOSPC}) {
                    runWithFault(fault, nth, error, false, mapped, injected);
                    ++runs;
                }
                if (fault.kind == FsCall::Write || fault.kind == FsCall::Pwrite) {
                    runWithFault(fault, nth, ENOSPC, true, mapped, injected);
                    ++runs;
                }
            }
        }
    }
    std::printf("%d runs, %d faults injected\n", runs, injected);
}

// A write-back of many records makes their new bytes on a thread of its
// own while the step is fsynced: whichever call of the step fails, no
// record is overwritten, and the step is gone; without a fault the order
// of the calls is that of a small write-back, and undo gives the bytes
// back.
TEST(PointDbWriteBack, ALargeBatchIsDurableBeforeItsRecordsWhicheverStepCallFails) {
    constexpr std::size_t LARGE = 3 * POINT_WRITE_BACK_RECORDS / 8;
    std::vector<PointRecord> records;
    for (std::size_t i = 0; i < LARGE; ++i) {
        records.push_back(testjob::makePoint({static_cast<std::uint16_t>(i), static_cast<double>(i),
                                              2.0, 7, static_cast<float>(i), 0.0f},
                                             static_cast<unsigned>(i)));
    }
    const std::string original = testjob::pointDbBytes(records);
    std::string after = original;
    for (std::size_t i = 0; i < LARGE; ++i) {
        const PointRecord next = changed(records[i]);
        after.replace(i * RECORD, RECORD, reinterpret_cast<const char*>(next.bytes), RECORD);
    }
    struct Case {
        FsCall kind;
        int nth;  // 0: no fault
        bool stepStands;
    };
    // The step's writes (header, chunk head, images, CRC), its fsync, the
    // folder's open and fsync; then the database's fsync.
    const Case cases[] = {
        {FsCall::Write, 0, true},          {FsCall::Write, 1, false}, {FsCall::Write, 3, false},
        {FsCall::Write, 4, false},         {FsCall::Fsync, 1, false}, {FsCall::Fsync, 2, false},
        {FsCall::OpenDirectory, 1, false}, {FsCall::Fsync, 3, true},
    };
    for (const bool mapped : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (mapped ? "mapped" : "positioned") << ", call "
                                            << static_cast<int>(c.kind) << " #" << c.nth);
            MemoryFileSystem fs;
            fs.setMapping(mapped);
            testjob::ScopedFileSystem scoped(fs);
            fs.setFile(DB, original);
            fs.addDirectory(HISTORY);
            if (c.nth > 0) fs.failCall(c.kind, EIO, c.nth);
            bool closed = false;
            {
                PointDb db;
                ASSERT_TRUE(db.openPath(DB, "cmd"));
                PointRecord record;
                while (db.readNext(record) == ReadOutcome::Record) {
                    db.rewriteCurrent(changed(record));
                }
                closed = db.close();
            }
            fs.clearFaults();
            EXPECT_EQ(closed, c.nth == 0);
            const std::string firstStep = "job.history/00000001.step";
            EXPECT_EQ(fs.hasFile(firstStep), c.stepStands);
            EXPECT_EQ(fs.openDescriptors(), 0);
            if (!c.stepStands) {
                EXPECT_TRUE(fs.fileBytes(DB) == original);
                continue;
            }
            EXPECT_TRUE(fs.fileBytes(DB) == after);
            if (c.nth == 0) {
                std::vector<std::string> kinds;
                for (const std::string& line :
                     fs.logOf({"write", "fsync", "fsync-dir", "pwrite", "store"})) {
                    std::string kind = line.substr(0, line.find('@'));
                    if (kinds.empty() || kinds.back() != kind) kinds.push_back(kind);
                }
                const std::string put = mapped ? "store db.001" : "pwrite db.001";
                const std::vector<std::string> want = {
                    "write " + firstStep, "fsync " + firstStep, "fsync-dir job.history", put,
                    "fsync db.001",       "write " + firstStep};
                if (mapped)
                    kinds.erase(std::remove(kinds.begin(), kinds.end(), "pwrite db.001"),
                                kinds.end());
                EXPECT_EQ(kinds, want);
            }
            const UndoResult undone = undoLastCommand(DB);
            ASSERT_EQ(undone.status, UndoStatus::Done) << undone.reason;
            EXPECT_TRUE(fs.fileBytes(DB) == original);
        }
    }
}

TEST(PointDbWriteBack, ShortWritesAndReadsAreCompleted) {
    for (FsCall kind : {FsCall::Write, FsCall::Pwrite, FsCall::Pread}) {
        MemoryFileSystem fs;
        testjob::ScopedFileSystem scoped(fs);
        const std::string original = originalDb();
        fs.setFile(DB, original);
        for (int nth = 1; nth <= 6; ++nth) fs.shortenCall(kind, 1000 + 77 * 5 + 3, nth);
        const WalkEnd end = walk();
        EXPECT_EQ(end.outcome, ReadOutcome::End);
        EXPECT_TRUE(end.closed);
        EXPECT_TRUE(fs.fileBytes(DB) == newDb(original));
        EXPECT_EQ(undoLastCommand(DB).status, UndoStatus::Done);
        EXPECT_TRUE(fs.fileBytes(DB) == original);
    }
}

}  // namespace
