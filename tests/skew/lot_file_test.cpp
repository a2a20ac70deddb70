// "Read Lot File": the lot file beside the database replaces the skew
// table's rows; its messages go to the console.
#include "skew/lot_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/skew/skew_test_support.h"
#include "tests/support/scripted_io.h"

namespace {

using kyt::testing::ScopedUi;

// Its tests write skew.001 where the fixture's own job parameters apply; a test that needs another
// path writes new ones first.
class ReadLotFileTest : public skewtest::SkewCommandTest {};

TEST_F(ReadLotFileTest, ReplacesTheRowsWithTheLotsSections) {
    // The band widths differ from row to row, so one that was overwritten or moved would show, and
    // a 9 marks a cell the read left alone.
    setRows({{9, 9, 9, 9, 1.5}, {9, 9, 9, 9, 2.5}, {9, 9, 9, 9, 3.5}});
    // The lines vary in form: commas with a CR LF ending, blanks with a trailing e, and no LOT* at
    // all. In the last one neither the sign nor the dot survives: -7 12.5 ends up as left 0,
    // centre 7 and right 125.
    ASSERT_TRUE(testjob::writeFile("skew.001",
                                   "LOT*1250.000,101,102,103\r\n"
                                   "LOT*1275.5,104 105 106 e\n"
                                   "-7 12.5 1 2\n"));
    ScopedUi term;
    readLotFile();
    EXPECT_EQ(skewTable.endRow, 3);
    // The cursor ends on the last row read, endRow - 1.
    EXPECT_EQ(skewTable.curRow, 2);
    struct Expect {
        double chainage;
        unsigned left, centre, right;
        double band;
    };
    // Row 2 has no chainage item: it keeps the cell it had; no band width
    // is ever written.
    const Expect rows[] = {
        {1250.0, 101, 102, 103, 1.5}, {1275.5, 104, 105, 106, 2.5}, {9, 0, 7, 125, 3.5}};
    for (std::int16_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(chainageAt(r), rows[r].chainage);
        EXPECT_EQ(cellUnsigned(skewTable, SKEW_COL_LEFT, r), rows[r].left);
        EXPECT_EQ(cellUnsigned(skewTable, SKEW_COL_CENTRE, r), rows[r].centre);
        EXPECT_EQ(cellUnsigned(skewTable, SKEW_COL_RIGHT, r), rows[r].right);
        EXPECT_EQ(cellDouble(skewTable, SKEW_COL_BAND, r), rows[r].band);
    }
    EXPECT_EQ(term.output(),
              "\nerror in lot file\ndot command not supportederror in loterror in lot");
}

TEST_F(ReadLotFileTest, FewerRecordsShortenTheTable) {
    setRows({{1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {3, 3, 3, 3, 3}});
    // A line without any number still counts as a record, so one row remains of the three.
    ASSERT_TRUE(testjob::writeFile("skew.001", "e\n"));
    ScopedUi term;
    readLotFile();
    EXPECT_EQ(skewTable.endRow, 1);
    EXPECT_EQ(skewTable.curRow, 0);
    // This read starts from the single row left by the first. No records give endRow 0 and a
    // cursor of -1, which is not a valid row.
    ASSERT_TRUE(testjob::writeFile("skew.001", ""));
    readLotFile();
    EXPECT_EQ(skewTable.endRow, 0);
    EXPECT_EQ(skewTable.curRow, -1);
    EXPECT_EQ(term.output(), "");
}

TEST_F(ReadLotFileTest, LotFileThatCannotBeReadLeavesTheTable) {
    // The missing case must run first, because the directory made for the other one stays in
    // place.
    for (const bool unreadable : {false, true}) {
        SCOPED_TRACE(unreadable ? "a directory in its place" : "missing");
        if (unreadable) {
            ASSERT_EQ(::mkdir("skew.001", 0755), 0);
        }
        setRows({{1, 1, 2, 3, 4}, {2, 5, 6, 7, 8}});
        // The cursor is set by hand so that the check below can tell an untouched cursor from a
        // reset one.
        skewTable.curRow = 1;
        ScopedUi term;
        readLotFile();
        EXPECT_EQ(term.output(), "Lot file SKEW not found\nHit a key to abort lot read\n");
        EXPECT_EQ(skewTable.endRow, 2);
        EXPECT_EQ(skewTable.curRow, 1);
        EXPECT_EQ(chainageAt(1), 2.0);
    }
}

TEST_F(ReadLotFileTest, LotFilePathFollowsTheJob) {
    // The directory carries its own slash, and the job's suffix replaces 001: job/ and abc lead to
    // job/skew.abc.
    ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "", "job/", "abc"));
    ASSERT_EQ(::mkdir("job", 0755), 0);
    ASSERT_TRUE(testjob::writeFile("job/skew.abc", "1 2 3\n"));
    ScopedUi term;
    readLotFile();
    EXPECT_EQ(skewTable.endRow, 1);
    EXPECT_EQ(cellUnsigned(skewTable, SKEW_COL_RIGHT, 0), 3);
}

TEST_F(ReadLotFileTest, StopsAtTheTablesCapacityAndSaysSo) {
    std::string lot;
    // Line i holds the number i, so the last row kept must hold 32766; a surplus line written over
    // it would change that value.
    for (int i = 0; i < MAX_TABLE_ROWS + 2; ++i) lot += std::to_string(i % 60000) + "\n";
    ASSERT_TRUE(testjob::writeFile("skew.001", lot));
    ScopedUi term;
    readLotFile();
    EXPECT_EQ(skewTable.endRow, MAX_TABLE_ROWS);
    EXPECT_EQ(skewTable.curRow, MAX_TABLE_ROWS - 1);
    EXPECT_EQ(cellUnsigned(skewTable, SKEW_COL_LEFT, MAX_TABLE_ROWS - 1),
              (MAX_TABLE_ROWS - 1) % 60000);
    EXPECT_EQ(term.output(),
              "Lot file has over 32767 sections\nthe rest were not read\nHit a key to continue\n");
}

}  // namespace
