// The programs' typed cell helpers: each column is read and written only as
// its own type.
#include "common/tablelib.h"

#include <gtest/gtest.h>

namespace {

TEST(TableLibCells, AColumnOfTheOtherTypeReadsZeroAndIsNotWritten) {
    TableFile table;
    table.setColumnType(COL_DOUBLE, 0);
    table.setColumnType(COL_UNSIGNED, 1);
    setCellDouble(table, 1234.5, 0, 0);
    setCellUnsigned(table, 40000, 1, 0);
    EXPECT_EQ(cellDouble(table, 0, 0), 1234.5);
    EXPECT_EQ(cellUnsigned(table, 1, 0), 40000);
    EXPECT_EQ(cellDouble(table, 1, 0), 0.0);
    EXPECT_EQ(cellUnsigned(table, 0, 0), 0);

    setCellDouble(table, 7.0, 1, 1);  // refused: the row is not made
    setCellUnsigned(table, 7, 0, 1);
    EXPECT_EQ(table.endRow, 1);
    EXPECT_EQ(cellUnsigned(table, 1, 0), 40000);
}

}  // namespace
