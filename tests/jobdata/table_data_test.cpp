// A table's data apart from its screen: typed cell access that never reads
// a column as the other type, insert and delete over kept storage, and the
// rows a file is written from, with every column present.
#include "jobdata/table_data.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "jobdata/table_format_ascii.h"

namespace {

// Columns: 0 double, 1 unsigned, 2 double.
TableData pointTable() {
    TableData data;
    EXPECT_TRUE(data.setColumnType(1, COL_UNSIGNED));
    EXPECT_TRUE(data.setColumnType(2, COL_DOUBLE));
    return data;
}

TEST(TableDataTypes, CodesAreThoseOfTheFiles) {
    EXPECT_EQ(static_cast<int>(COL_DOUBLE), 5);
    EXPECT_EQ(static_cast<int>(COL_UNSIGNED), 8);
    EXPECT_TRUE(isColumnType(5));
    EXPECT_TRUE(isColumnType(8));
    for (int code : {0, 4, 6, 7, 9, -5}) EXPECT_FALSE(isColumnType(code)) << code;

    TableData data = pointTable();
    EXPECT_EQ(data.columnCount(), 3);
    EXPECT_EQ(data.columnType(0), COL_DOUBLE);  // never set: a double
    EXPECT_EQ(data.columnType(1), COL_UNSIGNED);
    EXPECT_EQ(data.columnType(3), std::nullopt);
    EXPECT_EQ(data.typeCodes(), (std::vector<int>{5, 8, 5}));
    EXPECT_FALSE(data.setColumnType(-1, COL_DOUBLE));
    EXPECT_FALSE(data.setColumnType(MAX_TABLE_COLUMNS, COL_DOUBLE));
    EXPECT_FALSE(data.setColumnType(0, static_cast<ColumnType>(6)));
    EXPECT_EQ(data.columnCount(), 3);
}

TEST(TableDataCells, EachColumnIsReadAndWrittenOnlyAsItsType) {
    TableData data = pointTable();
    ASSERT_TRUE(data.setDouble(0, 2, 12.5));
    ASSERT_TRUE(data.setUnsigned(1, 2, 65535));
    struct Case {
        int col;
        std::int32_t row;
        std::optional<double> asDouble;
        std::optional<std::uint16_t> asUnsigned;
        double widened;
    } cases[] = {
        {0, 2, 12.5, std::nullopt, 12.5},
        {1, 2, std::nullopt, 65535, 65535.0},
        {2, 2, 0.0, std::nullopt, 0.0},            // a stored row's unset cell
        {0, 0, 0.0, std::nullopt, 0.0},            // a row before it, made with it
        {1, 9, std::nullopt, 0, 0.0},              // a row not stored
        {3, 2, std::nullopt, std::nullopt, 0.0},   // no such column
        {0, -1, std::nullopt, std::nullopt, 0.0},  // no such row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "col " << c.col << " row " << c.row);
        EXPECT_EQ(data.doubleAt(c.col, c.row), c.asDouble);
        EXPECT_EQ(data.unsignedAt(c.col, c.row), c.asUnsigned);
        EXPECT_EQ(data.widenedAt(c.col, c.row), c.widened);
    }
    // Writes of the other type, or outside the table, change nothing.
    EXPECT_FALSE(data.setDouble(1, 2, 7.0));
    EXPECT_FALSE(data.setUnsigned(0, 2, 7));
    EXPECT_FALSE(data.setDouble(0, MAX_TABLE_ROWS, 7.0));
    EXPECT_FALSE(data.setDouble(0, -1, 7.0));
    EXPECT_EQ(data.unsignedAt(1, 2), 65535);
    EXPECT_EQ(data.doubleAt(0, 2), 12.5);
    EXPECT_EQ(data.storedRows(), 3);
}

TEST(TableDataRows, InsertAndDeleteMoveTheRowsAfter) {
    TableData data = pointTable();
    for (std::int32_t row = 0; row < 3; ++row) data.setDouble(0, row, row + 1.0);
    ASSERT_TRUE(data.insertRow(1));  // 1, new, 2, 3
    EXPECT_EQ(data.storedRows(), 4);
    EXPECT_EQ(data.doubleAt(0, 1), 0.0);
    EXPECT_EQ(data.doubleAt(0, 2), 2.0);
    data.deleteRow(0);  // new, 2, 3
    EXPECT_EQ(data.doubleAt(0, 0), 0.0);
    EXPECT_EQ(data.doubleAt(0, 2), 3.0);
    data.deleteRow(7);  // not stored: nothing
    EXPECT_EQ(data.storedRows(), 3);
    // A row past the stored ones: the rows between are made empty.
    ASSERT_TRUE(data.insertRow(5));
    EXPECT_EQ(data.storedRows(), 6);
    EXPECT_FALSE(data.insertRow(MAX_TABLE_ROWS));
    EXPECT_FALSE(data.insertRow(-1));
}

TEST(TableDataRows, StorageNeverPassesTheRowLimit) {
    TableData data = pointTable();
    ASSERT_TRUE(data.setDouble(0, MAX_TABLE_ROWS - 1, 9.0));
    ASSERT_TRUE(data.insertRow(0));
    EXPECT_EQ(data.storedRows(), MAX_TABLE_ROWS);
    EXPECT_EQ(data.doubleAt(0, MAX_TABLE_ROWS - 1), 0.0);  // the last one went past it
}

TEST(TableDataRows, RowsForAFileHaveEveryColumn) {
    TableData data;
    data.replaceRows({{{1.5, 0}}, {}, {{2.5, 0}, {0.0, 7}}});  // one cell, none, both
    data.setColumnType(1, COL_UNSIGNED);
    const std::string head = "KYTABLES ascii 1\ncolumns 2 double unsigned\n";
    // Rows past the kept ones are written as zero; a lowered end or a later
    // first row leaves kept rows out.
    const struct {
        std::int32_t first, end;
        const char* rows;
    } cases[] = {
        {0, 5, "rows 5\n1.5 0\n0 0\n2.5 7\n0 0\n0 0\n"},
        {0, 1, "rows 1\n1.5 0\n"},
        {2, 4, "rows 2\n2.5 7\n0 0\n"},
        {4, 6, "rows 2\n0 0\n0 0\n"},
        {-1, 1, "rows 1\n1.5 0\n"},
        {2, 1, "rows 0\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kyt::encodeAscii(data.typeCodes(), data.rows(c.first, c.end)), head + c.rows)
            << c.first << ".." << c.end;
    }
}

}  // namespace
