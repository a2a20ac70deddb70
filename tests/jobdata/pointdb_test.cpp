// The point database: record fields at their byte offsets, the walk, the
// in-place rewrite that keeps every other byte, and the odd files.
#include "jobdata/pointdb.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/support/job_fixture.h"
#include "tests/support/memory_file_system.h"

namespace {

using testjob::JobDirTest;
using testjob::PointSpec;

// Copies the whole record, the bytes without an accessor included, so comparing two results
// compares full records. The length is passed because a record may hold zero bytes, which would
// end a plain C string.
std::string bytesOf(const PointRecord& record) {
    return std::string(reinterpret_cast<const char*>(record.bytes), POINT_RECORD_SIZE);
}

TEST(PointRecordTest, FieldsSitAtTheirOffsetsLittleEndian) {
    // The second argument varies the bytes that no field covers, so a setter that strays outside
    // its own field shows up against the copy taken here.
    PointRecord record = testjob::makePoint({}, 3);
    const std::string before = bytesOf(record);
    record.setPointNo(0x1234);
    record.setX(1.5);   // 0x3FF8000000000000
    record.setY(-2.0);  // 0xC000000000000000
    record.setRoadNo(-2);
    record.setChainage(2.5f);  // 0x40200000
    record.setOffset(-1.0f);   // 0xBF800000
    const std::string after = bytesOf(record);

    // Only the six field ranges are replaced in the copy from before the setters, so equality also
    // proves that every byte between them stayed as it was. The explicit lengths keep the zero
    // bytes in the literals.
    std::string want = before;
    // Low byte first: 0x1234 is stored as 34 12, so a host-order copy on a big-endian machine
    // would fail here.
    want.replace(10, 2, "\x34\x12", 2);
    want.replace(14, 8, "\x00\x00\x00\x00\x00\x00\xF8\x3F", 8);
    want.replace(22, 8, "\x00\x00\x00\x00\x00\x00\x00\xC0", 8);
    // -2 in 16 bits is 0xFFFE, stored as FE FF. The getter below must extend the sign, or it would
    // give 65534.
    want.replace(62, 2, "\xFE\xFF", 2);
    want.replace(64, 4, "\x00\x00\x20\x40", 4);
    want.replace(68, 4, "\x00\x00\x80\xBF", 4);
    EXPECT_EQ(after, want);

    EXPECT_EQ(record.pointNo(), 0x1234);
    EXPECT_EQ(record.x(), 1.5);
    EXPECT_EQ(record.y(), -2.0);
    EXPECT_EQ(record.roadNo(), -2);
    EXPECT_EQ(record.chainage(), 2.5f);
    EXPECT_EQ(record.offset(), -1.0f);
}

TEST(RoundToFloatTest, NearestFloatAlsoBeyondTheRange) {
    const double largest = static_cast<double>(std::numeric_limits<float>::max());
    const float inf = std::numeric_limits<float>::infinity();
    // Neighbouring floats just below the largest one, 2^128 - 2^104, are 2^104 apart. Adding 2^102
    // is a quarter step and rounds back to the largest float. Adding 2^103 is exactly half a step,
    // and the tie goes to the even side, which is infinity.
    struct Case {
        double value;
        float want;
    } cases[] = {
        {1234.567, 1234.5670166015625f},
        {1000.1, 1000.0999755859375f},
        {-0.0, -0.0f},
        {largest + std::ldexp(1.0, 102), std::numeric_limits<float>::max()},
        {largest + std::ldexp(1.0, 103), inf},
        {-(largest + std::ldexp(1.0, 103)), -inf},
        {1e300, inf},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundToFloat(c.value), c.want) << c.value;
        // -0.0 compares equal to 0.0, so a lost sign would pass the check above.
        EXPECT_EQ(std::signbit(roundToFloat(c.value)), std::signbit(c.want)) << c.value;
    }
    // NaN is unequal even to itself, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(roundToFloat(std::nan(""))));
}

class PointDbTest : public JobDirTest {
protected:
    const std::string path = "db.001";
    // The third point takes the largest 16-bit point number, a negative road and large coordinates
    // of both signs, so the walk also meets values at the edge.
    std::vector<PointRecord> three = testjob::makePoints({{101, 10.0, 20.0, 1, 100.0f, 0.5f},
                                                          {102, 11.0, 21.0, 1, 110.0f, -0.5f},
                                                          {65535, -1e6, 1e6, -7, 0.0f, 0.0f}});
};

TEST_F(PointDbTest, WalkGivesEveryRecordThenTheEnd) {
    ASSERT_TRUE(testjob::writePointDb(path, three));
    JobParams params;
    // This test opens through the job parameters where the others give the path: the 001 written
    // here has to lead to db.001.
    ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "", "", "001"));
    ASSERT_EQ(loadJobParams("kyprm.dat", params), JobParamsStatus::Ok);
    PointDb db;
    ASSERT_TRUE(db.open(params));
    PointRecord record;
    for (const PointRecord& want : three) {
        ASSERT_EQ(db.readNext(record), ReadOutcome::Record);
        EXPECT_EQ(bytesOf(record), bytesOf(want));
    }
    // The end is a lasting state: asking again gives the end again, neither an error nor a
    // restart.
    EXPECT_EQ(db.readNext(record), ReadOutcome::End);
    EXPECT_EQ(db.readNext(record), ReadOutcome::End);
    db.close();
    // A second close must do no harm. Reading afterwards gives Error rather than End, so a closed
    // database is not mistaken for one walked to its end.
    db.close();
    EXPECT_FALSE(db.isOpen());
    EXPECT_EQ(db.readNext(record), ReadOutcome::Error);
}

TEST_F(PointDbTest, EmptyFileEndsAtOnce) {
    ASSERT_TRUE(testjob::writeFile(path, ""));
    PointDb db;
    ASSERT_TRUE(db.openPath(path));
    PointRecord record;
    EXPECT_EQ(db.readNext(record), ReadOutcome::End);
    // No record was ever read, so there is no place to write to. The file must stay empty and not
    // grow by a record.
    db.rewriteCurrent(record);
    db.close();
    EXPECT_EQ(testjob::readFile(path), "");
}

TEST_F(PointDbTest, TrailingFragmentIsTheEndAndNeverWritten) {
    const std::string fragment(30, '\x77');
    const std::string original = testjob::pointDbBytes(three) + fragment;
    ASSERT_TRUE(testjob::writeFile(path, original));
    PointDb db;
    ASSERT_TRUE(db.openPath(path));
    PointRecord record;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(db.readNext(record), ReadOutcome::Record);
    EXPECT_EQ(bytesOf(record), bytesOf(three[2]));
    ASSERT_EQ(db.readNext(record), ReadOutcome::End);
    // A rewrite after the end has no record to replace: it must not land on
    // the fragment nor on the record in front of it.
    PointRecord changed = three[2];
    // The value differs from the stored one, so a write that landed on the last record would be
    // seen in the bytes.
    changed.setChainage(999.0f);
    db.rewriteCurrent(changed);
    db.close();
    EXPECT_EQ(testjob::readFile(path), original);
}

TEST_F(PointDbTest, FragmentAloneIsTheEnd) {
    // A record has 77 bytes, so 76 is the longest fragment that can stand alone.
    ASSERT_TRUE(testjob::writeFile(path, std::string(76, 'f')));
    PointDb db;
    ASSERT_TRUE(db.openPath(path));
    PointRecord record;
    EXPECT_EQ(db.readNext(record), ReadOutcome::End);
}

TEST_F(PointDbTest, RewriteReplacesOnlyTheRecordJustRead) {
    ASSERT_TRUE(testjob::writePointDb(path, three));
    PointDb db;
    ASSERT_TRUE(db.openPath(path));
    PointRecord record;
    ASSERT_EQ(db.readNext(record), ReadOutcome::Record);
    ASSERT_EQ(db.readNext(record), ReadOutcome::Record);
    // The setters change only the caller's copy; rewriteCurrent hands it back to the database. Two
    // reads were made, so it replaces record 1, bytes 77 to 153.
    record.setChainage(123.25f);
    record.setRoadNo(42);
    db.rewriteCurrent(record);
    // The walk goes on behind the rewritten record.
    ASSERT_EQ(db.readNext(record), ReadOutcome::Record);
    EXPECT_EQ(bytesOf(record), bytesOf(three[2]));
    db.close();

    std::vector<PointRecord> want = three;
    want[1].setChainage(123.25f);
    want[1].setRoadNo(42);
    EXPECT_EQ(testjob::readFile(path), testjob::pointDbBytes(want));
}

TEST_F(PointDbTest, NothingIsWrittenWithoutARecordRead) {
    ASSERT_TRUE(testjob::writePointDb(path, three));
    const std::string original = testjob::readFile(path);
    PointDb db;
    ASSERT_TRUE(db.openPath(path));
    PointRecord changed = three[0];
    changed.setChainage(-5.0f);
    db.rewriteCurrent(changed);  // just opened
    PointRecord record;
    ASSERT_EQ(db.readNext(record), ReadOutcome::Record);
    // Rewinding also forgets the current record. If it did not, the next rewrite would land on
    // record 0, which was read just before.
    db.rewind();
    db.rewriteCurrent(changed);  // just rewound
    EXPECT_EQ(testjob::readFile(path), original);

    // After the rewind the walk starts over and a rewrite lands on record 0.
    ASSERT_EQ(db.readNext(record), ReadOutcome::Record);
    // This also catches a refused rewrite that reached only the buffer: the file would still look
    // right above, but the walk would hand out the changed record.
    EXPECT_EQ(bytesOf(record), bytesOf(three[0]));
    db.rewriteCurrent(changed);
    db.close();
    std::vector<PointRecord> want = three;
    want[0] = changed;
    EXPECT_EQ(testjob::readFile(path), testjob::pointDbBytes(want));
}

TEST_F(PointDbTest, LongWalkWithRewritesAcrossBufferRefills) {
    // Far more records than one read-ahead holds, so rewrites fall before,
    // on and after every refill.
    const int count = 10000;
    std::vector<PointRecord> records;
    for (int i = 0; i < count; ++i) {
        records.push_back(testjob::makePoint(
            {static_cast<std::uint16_t>(i), i * 1.0, -i * 1.0, 3, static_cast<float>(i), 0.0f},
            static_cast<unsigned>(i)));
    }
    ASSERT_TRUE(testjob::writePointDb(path, records));
    // Two lists are needed: the first walk must give the original bytes even though rewrites are
    // going on behind it, while the file and the second walk must match the changed ones.
    std::vector<PointRecord> want = records;

    PointDb db;
    ASSERT_TRUE(db.openPath(path));
    PointRecord record;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(db.readNext(record), ReadOutcome::Record) << "record " << i;
        ASSERT_EQ(bytesOf(record), bytesOf(records[static_cast<std::size_t>(i)]));
        // One record in three is changed, 3334 of the 10000, so each rewritten record has
        // untouched neighbours that a misplaced write would damage.
        if (i % 3 == 0) {
            record.setChainage(static_cast<float>(i) + 0.5f);
            record.setOffset(-1.25f);
            db.rewriteCurrent(record);
            want[static_cast<std::size_t>(i)] = record;
        }
    }
    EXPECT_EQ(db.readNext(record), ReadOutcome::End);
    // The database is still open here: rewrites must be in the file by the time the walk reports
    // its end, not only after close.
    EXPECT_EQ(testjob::readFile(path), testjob::pointDbBytes(want));

    // A second walk sees what the first one wrote.
    db.rewind();
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(db.readNext(record), ReadOutcome::Record);
        ASSERT_EQ(bytesOf(record), bytesOf(want[static_cast<std::size_t>(i)])) << "record " << i;
    }
    EXPECT_EQ(db.readNext(record), ReadOutcome::End);
}

TEST_F(PointDbTest, OnlyARegularFileIsOpenedAndNothingBlocks) {
    // A FIFO would block a plain open and could never be read by position;
    // /dev/zero never ends.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    ASSERT_EQ(mkdir("folder", 0700), 0);
    // Two links are tried, one to a device and one to a regular file. What counts is the target,
    // so the first is refused and the second opens.
    ASSERT_EQ(symlink("/dev/zero", "zero"), 0);
    ASSERT_TRUE(testjob::writePointDb(path, three));
    ASSERT_EQ(symlink(path.c_str(), "link"), 0);
    struct Case {
        const char* name;
        bool opens;
    } cases[] = {
        {"fifo", false}, {"folder", false}, {"zero", false}, {"/dev/null", false}, {"link", true}};
    for (const Case& c : cases) {
        PointDb db;
        EXPECT_EQ(db.openPath(c.name), c.opens) << c.name;
        PointRecord record;
        EXPECT_EQ(db.readNext(record), c.opens ? ReadOutcome::Record : ReadOutcome::Error)
            << c.name;
        // Rewriting must be harmless on a database that failed to open. Through the link it puts
        // back the bytes just read, so the file stays the same in every case.
        db.rewriteCurrent(record);
    }
    EXPECT_EQ(testjob::readFile(path), testjob::pointDbBytes(three));
}

// A disk that gives the first 200 bytes (two whole records and part of the
// third), then fails three reads, then reads again.
TEST_F(PointDbTest, RecordsBeforeAReadErrorAreStillGiven) {
    testjob::MemoryFileSystem disk;
    disk.setFile("db.001", testjob::pointDbBytes(three));
    disk.shortenCall(testjob::FsCall::Pread, 200);
    // Three failures show up as only two errors. The first read call is cut to 200 bytes and the
    // attempt to complete it fails, but two whole records are at hand and are given first. The
    // other two failures are the two errors below, and the fifth call succeeds.
    for (int nth = 2; nth <= 4; ++nth) disk.failCall(testjob::FsCall::Pread, EIO, nth);
    // Declared after the disk and before the database, so the database is destroyed while the
    // memory file system is still in place, and the disk goes last.
    testjob::ScopedFileSystem onDisk(disk);
    PointDb db;
    ASSERT_TRUE(db.openPath("db.001"));
    PointRecord record;
    EXPECT_EQ(db.readNext(record), ReadOutcome::Record);
    EXPECT_EQ(db.readNext(record), ReadOutcome::Record);
    EXPECT_EQ(record.pointNo(), 102);
    EXPECT_EQ(db.readNext(record), ReadOutcome::Error);
    EXPECT_EQ(db.readNext(record), ReadOutcome::Error);
    // The disk reads again: the walk goes on at the record where the read
    // failed, not at the start of the records read with it.
    EXPECT_EQ(db.readNext(record), ReadOutcome::Record);
    // The walk resumes at byte 154, the start of the third record; starting over would give point
    // 101 again.
    EXPECT_EQ(record.pointNo(), 65535);
    EXPECT_EQ(db.readNext(record), ReadOutcome::End);
}

TEST_F(PointDbTest, MissingFileFailsToOpen) {
    PointDb db;
    // Nothing was written under this name: opening expects an existing database and does not start
    // a new one.
    EXPECT_FALSE(db.openPath(path));
    EXPECT_FALSE(db.isOpen());
}

TEST_F(PointDbTest, ReadOnlyFileFailsToOpen) {
    ASSERT_TRUE(testjob::writePointDb(path, three));
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    // The child may run as another user, who must be able to enter the directory to reach the
    // file. The user change stays in the child, and its exit code tells the cases apart: 0 for a
    // refused open, 1 for one that succeeded, 2 when the user could not be changed, 3 when the
    // file could not even be read.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // Root may write any file, so the open is tried as an ordinary user.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            if (access(path.c_str(), R_OK) != 0) _exit(3);  // it must fail for writing only
            PointDb db;
            _exit(db.openPath(path) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
