// Point databases of every length up to three records and a fragment, with
// random bytes: the walk gives the whole records only, and rewrites change
// exactly the records written. Every case is seeded, so a failure repeats.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "tests/support/job_fixture.h"

namespace {

class PointDbRobustness : public testjob::JobDirTest {};

TEST_F(PointDbRobustness, EveryLengthWalksItsWholeRecordsAndRewritesOnlyThem) {
    std::mt19937 rng(7001);
    auto byte = [&rng] { return static_cast<char>(rng() & 0xFFu); };
    const std::string path = dir.file("job.db");
    for (int length = 0; length <= 3 * POINT_RECORD_SIZE + POINT_RECORD_SIZE - 1; ++length) {
        std::string original;
        for (int i = 0; i < length; ++i) original += byte();
        ASSERT_TRUE(testjob::writeFile(path, original));
        const int whole = length / POINT_RECORD_SIZE;

        // Each record is rewritten or not by the bits of a random mask.
        const unsigned mask = rng();
        std::string expected = original;
        PointDb db;
        ASSERT_TRUE(db.openPath(path)) << length;
        PointRecord record;
        int walked = 0;
        while (db.readNext(record) == ReadOutcome::Record) {
            ASSERT_LT(walked, whole) << length;
            const std::size_t at = static_cast<std::size_t>(walked) * POINT_RECORD_SIZE;
            ASSERT_EQ(std::memcmp(record.bytes, original.data() + at, POINT_RECORD_SIZE), 0)
                << "record " << walked << " of length " << length;
            if (mask & (1u << walked)) {
                for (unsigned char& b : record.bytes) b = static_cast<unsigned char>(byte());
                db.rewriteCurrent(record);
                expected.replace(at, POINT_RECORD_SIZE, reinterpret_cast<const char*>(record.bytes),
                                 POINT_RECORD_SIZE);
            }
            ++walked;
        }
        EXPECT_EQ(walked, whole) << length;
        // A rewrite after the end writes nothing.
        db.rewriteCurrent(record);
        db.close();
        ASSERT_EQ(testjob::readFile(path), expected) << length;
    }
}

}  // namespace
