// TableFile in memory: cells by type, rows created past the end, kept
// storage, insert and delete, the row limit, the counters a program assigns,
// and the file name.
#include "kytables/table_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Columns: double, unsigned, double.
TableFile threeColumns() {
    TableFile t;
    t.setColumnType(COL_DOUBLE, 0);
    t.setColumnType(COL_UNSIGNED, 1);
    t.setColumnType(COL_DOUBLE, 2);
    return t;
}

void put(TableFile& t, int col, int row, double d) {
    ASSERT_TRUE(t.setCell(&d, static_cast<std::int16_t>(col), static_cast<std::int16_t>(row)));
}

void putU(TableFile& t, int col, int row, std::uint16_t u) {
    ASSERT_TRUE(t.setCell(&u, static_cast<std::int16_t>(col), static_cast<std::int16_t>(row)));
}

double getD(const TableFile& t, int col, int row) {
    return *static_cast<const double*>(
        t.cell(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row)));
}

std::uint16_t getU(const TableFile& t, int col, int row) {
    return *static_cast<const std::uint16_t*>(
        t.cell(static_cast<std::int16_t>(col), static_cast<std::int16_t>(row)));
}

TEST(TableFileCells, StoresEachColumnByItsType) {
    TableFile t = threeColumns();
    put(t, 0, 0, 1234.567);
    putU(t, 1, 0, 65535);
    put(t, 2, 0, -0.0);
    EXPECT_EQ(getD(t, 0, 0), 1234.567);
    EXPECT_EQ(getU(t, 1, 0), 65535);
    EXPECT_TRUE(std::signbit(getD(t, 2, 0)));
    EXPECT_EQ(t.cellAsDouble(1, 0), 65535.0);
    EXPECT_EQ(t.cellAsDouble(0, 0), 1234.567);
    EXPECT_EQ(t.columnCount(), 3);
    EXPECT_EQ(t.columnType(1), COL_UNSIGNED);
    EXPECT_EQ(t.columnType(3), 0);
}

TEST(TableFileCells, OutOfRangeReadsZeroAndWritesAreRefused) {
    TableFile t = threeColumns();
    put(t, 0, 0, 5.0);
    const struct {
        int col, row;
    } outside[] = {{-1, 0}, {3, 0}, {0, -1}, {0, 1}, {0, 32767}, {1, -32768}};
    for (const auto& c : outside) {
        EXPECT_EQ(getD(t, c.col, c.row), 0.0) << c.col << "," << c.row;
        EXPECT_EQ(t.cellAsDouble(c.col, c.row), 0.0) << c.col << "," << c.row;
    }
    double v = 1.0;
    EXPECT_FALSE(t.setCell(&v, 3, 0));
    EXPECT_FALSE(t.setCell(&v, -1, 0));
    EXPECT_FALSE(t.setCell(&v, 0, -1));
    EXPECT_FALSE(t.setCell(nullptr, 0, 0));
    EXPECT_EQ(t.endRow, 1);
}

TEST(TableFileCells, SetCellPastTheEndCreatesZeroRows) {
    TableFile t = threeColumns();
    put(t, 2, 4, 9.5);
    EXPECT_EQ(t.endRow, 5);
    EXPECT_EQ(t.rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(getD(t, 0, row), 0.0);
        EXPECT_EQ(getU(t, 1, row), 0);
    }
    EXPECT_EQ(getD(t, 2, 4), 9.5);
    put(t, 0, 1, 2.0);  // inside: endRow stays
    EXPECT_EQ(t.endRow, 5);
}

// A program that lowers endRow and rewrites the rows from 0 finds the old
// cells it does not write.
TEST(TableFileCells, StorageIsKeptPastALoweredEnd) {
    TableFile t = threeColumns();
    for (int row = 0; row < 3; ++row) {
        put(t, 0, row, row + 0.5);
        putU(t, 1, row, static_cast<std::uint16_t>(100 + row));
    }
    t.endRow = 0;
    t.curRow = -1;
    put(t, 0, 0, 7.0);
    EXPECT_EQ(t.endRow, 1);
    EXPECT_EQ(getU(t, 1, 0), 100);
    putU(t, 1, 1, 8);
    EXPECT_EQ(t.endRow, 2);
    EXPECT_EQ(getD(t, 0, 1), 1.5);
    EXPECT_EQ(getU(t, 1, 1), 8);
}

TEST(TableFileRows, InsertAndDelete) {
    TableFile t = threeColumns();
    for (int row = 0; row < 3; ++row) put(t, 0, row, row + 1.0);  // 1 2 3
    ASSERT_TRUE(t.insertRow(1));                                  // 1 0 2 3
    ASSERT_TRUE(t.insertRow(4));                                  // 1 0 2 3 0
    EXPECT_EQ(t.endRow, 5);
    const double after[] = {1, 0, 2, 3, 0};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(getD(t, 0, row), after[row]) << row;
    EXPECT_FALSE(t.insertRow(6));
    EXPECT_FALSE(t.insertRow(-1));
    t.deleteRow(0);  // 0 2 3 0
    t.deleteRow(3);  // 0 2 3
    t.deleteRow(3);  // past the end: nothing
    t.deleteRow(-1);
    EXPECT_EQ(t.endRow, 3);
    const double left[] = {0, 2, 3};
    for (int row = 0; row < 3; ++row) EXPECT_EQ(getD(t, 0, row), left[row]) << row;
}

// An inserted row is empty even where kept storage lies past the end.
TEST(TableFileRows, InsertAtTheEndGivesAnEmptyRowOverKeptStorage) {
    TableFile t = threeColumns();
    put(t, 0, 0, 1.0);
    put(t, 0, 1, 2.0);
    t.endRow = 1;
    ASSERT_TRUE(t.insertRow(1));
    EXPECT_EQ(getD(t, 0, 1), 0.0);
    EXPECT_EQ(t.endRow, 2);
}

TEST(TableFileRows, HoldsAtMost32767Rows) {
    TableFile t = threeColumns();
    put(t, 0, MAX_TABLE_ROWS - 1, 1.0);
    EXPECT_EQ(t.endRow, 32767);
    EXPECT_EQ(t.rowCount(), 32767);
    EXPECT_FALSE(t.insertRow(0));
    EXPECT_FALSE(t.insertRow(32767));
    EXPECT_EQ(t.endRow, 32767);
    EXPECT_EQ(getD(t, 0, 32766), 1.0);
    t.deleteRow(0);
    EXPECT_TRUE(t.insertRow(32766));
    EXPECT_EQ(t.endRow, 32767);
}

TEST(TableFileCounters, AssignedValuesAreBroughtIntoRange) {
    const struct {
        std::int32_t first, end;
        std::int32_t wantFirst, wantEnd;
    } cases[] = {
        {0, -5, 0, 0},     {0, 40000, 0, 32767}, {7, 3, 3, 3},
        {-2, 4, 0, 4},     {2, 5, 2, 5},         {0, INT32_MIN, 0, 0},
        {INT32_MAX, INT32_MAX, 32767, 32767},
    };
    for (const auto& c : cases) {
        TableFile t = threeColumns();
        t.firstRow = c.first;
        t.endRow = c.end;
        EXPECT_EQ(t.rowCount(), c.wantEnd - c.wantFirst) << c.first << "," << c.end;
        t.clampCounters();
        EXPECT_EQ(t.firstRow, c.wantFirst);
        EXPECT_EQ(t.endRow, c.wantEnd);
    }
}

TEST(TableFileCounters, WildEndRowNeverReachesOutsideTheRows) {
    TableFile t = threeColumns();
    t.endRow = 100000;
    EXPECT_TRUE(t.insertRow(0) == false);  // full after clamping
    t.endRow = -100;
    put(t, 0, 2, 4.0);
    EXPECT_EQ(t.endRow, 3);
    EXPECT_TRUE(t.insertRow(3));
    EXPECT_EQ(t.endRow, 4);
}

TEST(TableFileName, NumberFormattedByThePattern) {
    const struct {
        const char* pattern;
        int number;
        const char* name;
    } cases[] = {
        {"lsext%03d", 7, "lsext007"},
        {"lsext%03d", 32000, "lsext32000"},
        {"skew%1d", 12, "skew12"},
        {"skew%1d", -1, "skew-1"},
        {"snap%1d", 5, "snap5"},
        {"a%%b%i", 3, "a%b3"},
        {"t%-4dx", 5, "t5   x"},
        {"t%ld", 9, "t9"},
        // Refused patterns: the text without '%' and the number appended.
        {"road%s", 7, "roads7"},
        {"r%d%d", 1, "rdd1"},
        {"plain", 4, "plain4"},
        {"r%n", 1, "rn1"},
        {"r%999d", 1, "r999d1"},
        {"r%hd", 1, "rhd1"},
        {"r%", 1, "r1"},
        {"", 2, "2"},
        // A name may not leave the current directory.
        {"../x%d", 1, "..xd1"},
        {"/etc/t%d", 1, "etctd1"},
        {"%d", 0, "0"},
    };
    for (const auto& c : cases) {
        TableFile t;
        t.setNamePattern(c.pattern);
        t.setNumber(c.number);
        EXPECT_EQ(t.fileName(), c.name) << c.pattern;
    }
}

}  // namespace
