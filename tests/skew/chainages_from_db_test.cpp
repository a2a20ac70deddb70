// "Chainages from DB": the Chainage column filled from the centre points'
// records, and the database left as it was.
#include "skew/chainages_from_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/skew/skew_test_support.h"
#include "tests/support/scripted_io.h"

namespace {

using kyt::testing::ScopedUi;
using skewtest::Row;

class ChainagesFromDbTest : public skewtest::SkewCommandTest {};

TEST_F(ChainagesFromDbTest, RowsTakeTheirCentrePointsChainage) {
    writeDb({
        {5, 0, 0, 1, 1250.1f},  // widened exactly: 1250.0999755859375
        {8, 0, 0, 2, 10.0f},
        {8, 0, 0, 7, 20.5f},  // the later record of point 8 wins
        {0, 0, 0, 9, 3.0f},   // a point numbered 0
        {7, 0, 0, 3, 99.0f},  // matches only a Left Pt: ignored
    });
    const std::string bytes = testjob::readFile("db.001");
    setRows({
        {1, 7, 5, 9, 2.5},
        {2, 1, 8, 3, 2.5},
        {3, 1, 8, 3, 2.5},   // the same centre as the row before
        {4, 1, 42, 3, 2.5},  // no such point: keeps its chainage
        {5, 1, 0, 3, 2.5},
    });
    ScopedUi term;
    chainagesFromDb();
    EXPECT_EQ(chainageAt(0), 1250.0999755859375);
    EXPECT_EQ(chainageAt(1), 20.5);
    EXPECT_EQ(chainageAt(2), 20.5);
    EXPECT_EQ(chainageAt(3), 4.0);
    EXPECT_EQ(chainageAt(4), 3.0);
    EXPECT_EQ(cellUnsigned(skewTable, SKEW_COL_LEFT, 0), 7);
    EXPECT_EQ(cellDouble(skewTable, SKEW_COL_BAND, 4), 2.5);
    EXPECT_EQ(skewTable.endRow, 5);
    EXPECT_EQ(skewTable.curRow, 5);
    EXPECT_EQ(testjob::readFile("db.001"), bytes);
    EXPECT_EQ(term.output(), "");
}

TEST_F(ChainagesFromDbTest, ProgressMarksCountTheReadThatMeetsTheEnd) {
    struct Case {
        int records;
        int marks;
    };
    for (const Case c : {Case{0, 0}, Case{19, 1}, Case{20, 1}, Case{39, 2}, Case{40, 2}}) {
        SCOPED_TRACE(c.records);
        writeDb(std::vector<testjob::PointSpec>(static_cast<std::size_t>(c.records),
                                                testjob::PointSpec{3, 0, 0, 0, 1.0f}));
        setRows({});
        skewTable.curRow = 4;
        ScopedUi term;
        chainagesFromDb();
        EXPECT_EQ(term.output(), std::string(static_cast<std::size_t>(c.marks), '.'));
        // With no rows the walk leaves the cursor on the first row, and a
        // database without records leaves it alone.
        EXPECT_EQ(skewTable.curRow, c.records == 0 ? 4 : 0);
    }
}

TEST_F(ChainagesFromDbTest, ReadCountIsSixteenBits) {
    // 65535 records: the read that meets the end is attempt 65536, where
    // the count wraps to 0, a multiple of 20.
    writeDb(std::vector<testjob::PointSpec>(65535, testjob::PointSpec{3, 0, 0, 0, 1.0f}));
    setRows({});
    ScopedUi term;
    chainagesFromDb();
    EXPECT_EQ(term.output().size(), 3276u + 1u);
    EXPECT_EQ(term.output().find_first_not_of('.'), std::string::npos);
}

TEST_F(ChainagesFromDbTest, DatabaseThatCannotBeOpened) {
    setRows({{1, 1, 2, 3, 1}});
    {
        SCOPED_TRACE("missing");
        ScopedUi term;
        chainagesFromDb();
        EXPECT_EQ(term.output(), "Can't open database\nHit a key to abort snap\n");
    }
    if (::geteuid() != 0) {
        SCOPED_TRACE("read-only");
        writeDb({{2, 0, 0, 0, 77.0f}});
        ASSERT_EQ(::chmod("db.001", 0444), 0);
        ScopedUi term;
        chainagesFromDb();
        EXPECT_EQ(term.output(), "Can't open database\nHit a key to abort snap\n");
    }
    EXPECT_EQ(chainageAt(0), 1.0);
}

}  // namespace
