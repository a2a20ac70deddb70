// The extra chainages table as the editor and the table file see it: title,
// headings, widths and formats, and the file's kind, columns and name.
#include <gtest/gtest.h>

#include "extra/extra_program.h"
#include "tests/support/job_fixture.h"

namespace {

// Checks the two descriptions of the extra chainages table: the editor's layout and the table
// file. The first test compares headings, widths and formats; the second names a file by its road,
// saves one row and compares the file's whole text.
TEST(ExtraLayoutTest, ColumnsOfTheTable) {
    TableDef layout;
    defineExtraLayout(layout);
    EXPECT_EQ(layout.title(), "Extra Chainages Table");
    EXPECT_EQ(layout.visibleRows(), 17);
    const struct {
        const char* heading;
        int width;
    } want[] = {{"From Chainage", 25}, {"To Chainage", 24}, {"Chainage Interval", 24}};
    // Stops the test here on a wrong count, since the loop indexes three columns.
    ASSERT_EQ(layout.columns().size(), 3u);
    for (std::size_t col = 0; col < 3; ++col) {
        SCOPED_TRACE(col);
        EXPECT_EQ(layout.columns()[col].heading, want[col].heading);
        EXPECT_EQ(layout.columns()[col].width, want[col].width);
        EXPECT_EQ(layout.columns()[col].format, "%15.3f");
    }
}

TEST(ExtraLayoutTest, TableFileIsAsciiDoublesNamedByRoad) {
    testjob::TempDir dir;
    testjob::ScopedChdir inDir(dir.path());
    TableFile file;
    defineExtraTableFile(file, 45);
    EXPECT_EQ(file.fileName(), "lsext045");
    ASSERT_EQ(file.columnCount(), 3);
    for (int col = 0; col < 3; ++col) EXPECT_EQ(file.columnType(col), COL_DOUBLE);
    double value = 2.5;
    // The value goes to column 2 of row 0. Columns 0 and 1 are left unset and are saved as 0,
    // hence the line "0 0 2.5".
    ASSERT_TRUE(file.setCell(&value, 2, 0));
    ASSERT_EQ(file.save(), 0);
    EXPECT_EQ(testjob::readFile("lsext045"),
              "KYTABLES ascii 1\ncolumns 3 double double double\nrows 1\n0 0 2.5\n");
}

}  // namespace
