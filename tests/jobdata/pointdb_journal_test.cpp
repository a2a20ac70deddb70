// The point database's write-back with its undo journal, on real files:
// the journal holds each rewritten record once with its bytes from before
// the command, undo puts them back, and undo refuses a database that is not
// the one the journal was made for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "jobdata/undo_journal.h"
#include "tests/support/job_fixture.h"

namespace {

class PointDbJournalTest : public testjob::JobDirTest {
protected:
    const std::string path = "db.001";
    // The newest step of the history, and whether it is still to be undone.
    static std::string newestStep() {
        std::vector<std::string> names = testjob::filesIn("job.history");
        return names.empty() ? std::string() : "job.history/" + names.back();
    }

    // A database of `count` records, each with its own reserved bytes.
    std::string writeRecords(int count) {
        std::vector<PointRecord> records;
        for (int i = 0; i < count; ++i) {
            records.push_back(testjob::makePoint(
                {static_cast<std::uint16_t>(i), i * 1.5, -i * 2.5, 3, static_cast<float>(i), 0.0f},
                static_cast<unsigned>(i)));
        }
        EXPECT_TRUE(testjob::writePointDb(path, records));
        return testjob::readFile(path);
    }

    // One walk of a command: every record whose index `pick` takes gets a
    // new chainage (twice, as overlapping rows would give it); the bytes the
    // file should then hold are kept in `expected`.
    template <typename Pick>
    void walk(const char* command, std::string& expected, Pick pick, float chainage) {
        PointDb db;
        ASSERT_TRUE(db.openPath(path, command));
        PointRecord record;
        for (std::size_t i = 0; db.readNext(record) == ReadOutcome::Record; ++i) {
            if (!pick(i)) continue;
            record.setChainage(chainage - 1.0f);
            db.rewriteCurrent(record);
            record.setChainage(chainage);
            db.rewriteCurrent(record);
            expected.replace(i * POINT_RECORD_SIZE, POINT_RECORD_SIZE,
                             reinterpret_cast<const char*>(record.bytes), POINT_RECORD_SIZE);
        }
        EXPECT_TRUE(db.close());
        EXPECT_EQ(testjob::readFile(path), expected);
    }

    // Where the journal's before-images lie; each must hold the bytes of
    // `original` there.
    static std::vector<std::uint64_t> imageOffsets(const DecodedJournal& j,
                                                   const std::string& original) {
        std::vector<std::uint64_t> offsets;
        for (const BeforeImage& image : j.images) {
            offsets.push_back(image.offset);
            EXPECT_EQ(
                std::memcmp(image.bytes.data(), original.data() + image.offset, POINT_RECORD_SIZE),
                0)
                << image.offset;
        }
        return offsets;
    }

    DecodedJournal journal() {
        JournalRead read = readUndoJournal(path);
        EXPECT_EQ(read.status, JournalLoad::Loaded) << read.reason;
        return read.journal;
    }
};

TEST_F(PointDbJournalTest, EachRewrittenRecordOnceWithItsBytesFromBeforeTheCommand) {
    const int count = 10000;  // more than one buffer of records
    const std::string original = writeRecords(count);
    std::string expected = original;
    // The last record too: the file's end must not lose its mark.
    auto pick = [](std::size_t i) {
        return i % 7 == 0 || (i > 4000 && i < 4200) || i == static_cast<std::size_t>(count - 1);
    };
    // Two passes of one command over the same records, as after a rewind.
    PointDb db;
    ASSERT_TRUE(db.openPath(path, "cmd"));
    for (int pass = 0; pass < 2; ++pass) {
        PointRecord record;
        for (std::size_t i = 0; db.readNext(record) == ReadOutcome::Record; ++i) {
            if (!pick(i)) continue;
            record.setOffset(static_cast<float>(pass + 1));
            db.rewriteCurrent(record);
            expected.replace(i * POINT_RECORD_SIZE, POINT_RECORD_SIZE,
                             reinterpret_cast<const char*>(record.bytes), POINT_RECORD_SIZE);
        }
        db.rewind();
    }
    ASSERT_TRUE(db.close());
    ASSERT_EQ(testjob::readFile(path), expected);

    const DecodedJournal j = journal();
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(j.header.command, "cmd");
    EXPECT_EQ(j.header.sizeBefore, original.size());
    EXPECT_EQ(j.header.sizeAfter, original.size());
    EXPECT_EQ(j.header.database, (DatabaseIdentity{st.st_dev, st.st_ino}));
    EXPECT_NEAR(static_cast<double>(j.header.time), static_cast<double>(time(nullptr)), 60.0);
    EXPECT_EQ(j.tornBytes, 0u);
    const std::vector<std::uint64_t> offsets = imageOffsets(j, original);
    std::vector<std::uint64_t> want;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        if (pick(i)) want.push_back(i * POINT_RECORD_SIZE);
    }
    EXPECT_EQ(offsets, want);
    // A few batches, not one per record.
    EXPECT_LE(j.batches, 6u);

    const UndoResult undone = undoLastCommand(path);
    EXPECT_EQ(undone.status, UndoStatus::Done) << undone.reason;
    EXPECT_EQ(undone.records, want.size());
    EXPECT_EQ(testjob::readFile(path), original);
    EXPECT_EQ(undoLastCommand(path).status, UndoStatus::NothingToUndo);
}

// Whatever bytes of a record a command changes (the first, the last, both,
// all, one inside, none), the file gets exactly the new record, with and
// without a journal, and undo gives back exactly the old one.
TEST_F(PointDbJournalTest, EveryShapeOfChangeReachesTheFileExactly) {
    const std::size_t count = 3000;  // more than one piece
    const std::string original = writeRecords(static_cast<int>(count));
    for (const char* command : {"cmd", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(command != nullptr ? "journaled" : "not journaled");
        ASSERT_TRUE(testjob::writeFile(path, original));
        std::string expected = original;
        PointDb db;
        ASSERT_TRUE(db.openPath(path, command));
        PointRecord record;
        for (std::size_t i = 0; db.readNext(record) == ReadOutcome::Record; ++i) {
            unsigned char* b = record.bytes;
            switch (i % 6) {
                case 0:
                    b[0] ^= 0x5A;
                    break;
                case 1:
                    b[POINT_RECORD_SIZE - 1] ^= 0x01;
                    break;
                case 2:
                    b[0] ^= 0x80;
                    b[POINT_RECORD_SIZE - 1] ^= 0x80;
                    break;
                case 3:
                    for (std::size_t k = 0; k < POINT_RECORD_SIZE; ++k) b[k] ^= 0xFF;
                    break;
                case 4:
                    b[40] ^= 0x10;
                    break;
                default:
                    break;  // the same bytes: nothing to write
            }
            db.rewriteCurrent(record);
            expected.replace(i * POINT_RECORD_SIZE, POINT_RECORD_SIZE,
                             reinterpret_cast<const char*>(record.bytes), POINT_RECORD_SIZE);
        }
        ASSERT_TRUE(db.close());
        EXPECT_EQ(db.recordsChanged(), static_cast<long long>(count - count / 6));
        EXPECT_TRUE(testjob::readFile(path) == expected);
        if (command == nullptr) continue;
        const UndoResult undone = undoLastCommand(path);
        EXPECT_EQ(undone.status, UndoStatus::Done) << undone.reason;
        EXPECT_TRUE(testjob::readFile(path) == original);
    }
}

// A record rewritten more than once before its piece is handed over:
// what counts is its last bytes against those it was read with, whichever
// of the rewrites held the same bytes as the record then.
TEST_F(PointDbJournalTest, RepeatedRewritesOfARecordKeepOnlyItsLastBytesAgainstItsFirst) {
    // Per record, the bytes of each rewrite: 0 as read, 1 and 2 two others.
    const std::vector<std::vector<int>> sequences = {
        {0}, {0, 1}, {1, 0}, {1, 1}, {0, 0, 1}, {1, 2, 0}, {1, 0, 1}, {0, 1, 1}, {2, 1, 2},
    };
    const std::size_t count = 3000;  // more than one piece
    const std::string original = writeRecords(static_cast<int>(count));
    std::string expected = original;
    std::vector<std::uint64_t> changed;
    PointDb db;
    ASSERT_TRUE(db.openPath(path, "cmd"));
    PointRecord record;
    for (std::size_t i = 0; db.readNext(record) == ReadOutcome::Record; ++i) {
        const PointRecord asRead = record;
        const std::vector<int>& sequence = sequences[i % sequences.size()];
        for (const int version : sequence) {
            PointRecord rewrite = asRead;
            if (version == 1) rewrite.setChainage(asRead.chainage() + 100.0f);
            if (version == 2) rewrite.bytes[POINT_RECORD_SIZE - 1] ^= 0x42;
            db.rewriteCurrent(rewrite);
            record = rewrite;
        }
        expected.replace(i * POINT_RECORD_SIZE, POINT_RECORD_SIZE,
                         reinterpret_cast<const char*>(record.bytes), POINT_RECORD_SIZE);
        if (sequence.back() != 0) changed.push_back(i * POINT_RECORD_SIZE);
    }
    ASSERT_TRUE(db.close());
    EXPECT_EQ(db.recordsChanged(), static_cast<long long>(changed.size()));
    EXPECT_TRUE(testjob::readFile(path) == expected);

    const DecodedJournal j = journal();
    const std::vector<std::uint64_t> offsets = imageOffsets(j, original);
    EXPECT_EQ(offsets, changed);
    EXPECT_EQ(undoLastCommand(path).status, UndoStatus::Done);
    EXPECT_TRUE(testjob::readFile(path) == original);
}

TEST_F(PointDbJournalTest, ACommandThatRewritesNothingLeavesThePreviousJournal) {
    std::string expected = writeRecords(50);
    walk(
        "first", expected, [](std::size_t i) { return i == 3; }, 10.0f);
    const std::string firstJournal = testjob::readFile(newestStep());
    ASSERT_FALSE(firstJournal.empty());

    walk(
        "nothing", expected, [](std::size_t) { return false; }, 0.0f);
    EXPECT_EQ(testjob::filesIn("job.history"), (std::vector<std::string>{"00000001.step"}));
    EXPECT_EQ(testjob::readFile(newestStep()), firstJournal);

    // The next command that rewrites replaces it: its before-images are the
    // bytes the first command left.
    const std::string afterFirst = expected;
    walk(
        "second", expected, [](std::size_t i) { return i == 3 || i == 49; }, 20.0f);
    const DecodedJournal j = journal();
    EXPECT_EQ(j.header.command, "second");
    ASSERT_EQ(j.images.size(), 2u);
    EXPECT_EQ(std::memcmp(j.images[0].bytes.data(), afterFirst.data() + 3 * POINT_RECORD_SIZE,
                          POINT_RECORD_SIZE),
              0);
    EXPECT_EQ(undoLastCommand(path).status, UndoStatus::Done);
    EXPECT_EQ(testjob::readFile(path), afterFirst);
    EXPECT_EQ(testjob::filesIn(dir.path()), (std::vector<std::string>{"db.001", "job.history"}));
    EXPECT_TRUE(testjob::fileExists("job.history/00000002.step"));
}

TEST_F(PointDbJournalTest, ADatabaseShortenedDuringTheScanStopsItWithNothingWritten) {
    std::string original = writeRecords(10);
    walk(
        "before", original, [](std::size_t i) { return i == 1; }, 3.0f);
    const std::string before = testjob::readFile(newestStep());
    PointDb db;
    ASSERT_TRUE(db.openPath(path, "cmd"));
    PointRecord record;
    // The whole file is in the buffer after the first read; another program
    // then cuts it to three records and a part of the fourth.
    const off_t cut = 3 * POINT_RECORD_SIZE + 20;
    for (int i = 0; db.readNext(record) == ReadOutcome::Record; ++i) {
        if (i == 0) {
            ASSERT_EQ(truncate(path.c_str(), cut), 0);
        }
        record.setRoadNo(9);
        db.rewriteCurrent(record);
    }
    EXPECT_FALSE(db.close());
    const WriteBackFailure failure = db.writeFailure();
    EXPECT_TRUE(failure.shortened);
    EXPECT_EQ(failure.error, 0);
    EXPECT_FALSE(failure.wroteAny);
    // Not grown back, not written, and the history as the command before
    // left it.
    EXPECT_EQ(testjob::readFile(path), original.substr(0, static_cast<std::size_t>(cut)));
    EXPECT_EQ(testjob::filesIn("job.history"), (std::vector<std::string>{"00000001.step"}));
    EXPECT_EQ(testjob::readFile(newestStep()), before);
}

TEST_F(PointDbJournalTest, UndoRefusesADatabaseTheJournalDoesNotFit) {
    std::string expected = writeRecords(20);
    walk(
        "cmd", expected, [](std::size_t i) { return i < 5; }, 7.0f);

    struct Case {
        const char* what;
        void (*change)(const std::string& path, const std::string& bytes);
        const char* reason;
    } cases[] = {
        {"replaced",
         [](const std::string& p, const std::string& bytes) {
             ASSERT_TRUE(testjob::writeFile(p + ".tmp", bytes));
             ASSERT_EQ(rename((p + ".tmp").c_str(), p.c_str()), 0);
         },
         "the database was replaced since the command"},
        {"shortened",
         [](const std::string& p, const std::string&) {
             ASSERT_EQ(truncate(p.c_str(), 19 * POINT_RECORD_SIZE), 0);
         },
         "the database changed its size since the command (1540 bytes then, 1463 now)"},
        {"missing", [](const std::string& p, const std::string&) { unlink(p.c_str()); },
         "the database is missing"},
    };
    float chainage = 7.0f;
    for (const Case& c : cases) {
        ASSERT_TRUE(testjob::writePointDb(path, {}));
        ASSERT_TRUE(testjob::writeFile(path, expected));
        // A new chainage each time: a command that changes no byte leaves
        // the journal of the one before.
        chainage += 1.0f;
        walk(
            "cmd", expected, [](std::size_t i) { return i < 5; }, chainage);
        c.change(path, expected);
        const std::string before = testjob::readFile(path);
        const UndoResult result = undoLastCommand(path);
        EXPECT_EQ(result.status, UndoStatus::Refused) << c.what;
        EXPECT_EQ(result.reason, c.reason) << c.what;
        EXPECT_EQ(testjob::readFile(path), before) << c.what;
        EXPECT_EQ(readUndoJournal(path).journal.header.command, "cmd") << c.what;
    }
    // A step whose header is damaged is refused too.
    ASSERT_TRUE(testjob::writeFile(path, expected));
    const std::string step = newestStep();
    std::string damaged = testjob::readFile(step);
    damaged[12] ^= 1;
    ASSERT_TRUE(testjob::writeFile(step, damaged));
    const UndoResult result = undoLastCommand(path);
    EXPECT_EQ(result.status, UndoStatus::Refused);
    EXPECT_EQ(result.reason.substr(result.reason.find(':')), ": bad checksum in the header");
    EXPECT_EQ(testjob::readFile(step), damaged);
}

}  // namespace
