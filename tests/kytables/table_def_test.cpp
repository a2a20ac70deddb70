// TableDef: the layout kept within what the editor shows, and progress
// marks handed to the status line.
#include "kytables/table_def.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_io.h"

namespace {

// The column count comes before the headings, widths and formats, because those setters ignore a
// column that does not exist yet. Every value here lies within the limits, so it must come back
// unchanged.
TEST(TableDef, KeepsWhatTheProgramDefined) {
    TableDef def;
    def.setTitle("Snap Chainages Table");
    def.setColumnCount(4);
    def.setVisibleRows(17);
    def.setHeading("From Chainage", 0);
    def.setWidth(18, 0);
    def.setFormat("%15.3f", 0);
    def.finish();
    EXPECT_EQ(def.title(), "Snap Chainages Table");
    ASSERT_EQ(def.columns().size(), 4u);
    EXPECT_EQ(def.columns()[0].heading, "From Chainage");
    EXPECT_EQ(def.columns()[0].width, 18);
    EXPECT_EQ(def.columns()[0].format, "%15.3f");
    EXPECT_EQ(def.visibleRows(), 17);
}

TEST(TableDef, OutOfRangeValuesAreBroughtIntoRange) {
    struct Case {
        std::int16_t columns, width, visible;
        std::size_t expectColumns;
        int expectWidth, expectVisible;
    };
    // The limits are 1 to 16 columns, a width of 1 to 80 and 1 to 20 visible rows; 17, 81, 21 is
    // one past each upper end. With one column in place, width 0 does reach it and becomes 1, not
    // the default 12.
    const Case cases[] = {
        // No columns: one is made, of the default width (the width set
        // went to a column that did not exist).
        {0, 0, 0, 1, 12, 1},
        {-3, -5, -1, 1, 12, 1},
        {1, 0, 0, 1, 1, 1},
        {1, -5, -1, 1, 1, 1},
        {16, 80, 20, 16, 80, 20},
        {17, 81, 21, 16, 80, 20},
        {32767, 32767, 32767, 16, 80, 20},
    };
    for (const Case& c : cases) {
        TableDef def;
        def.setColumnCount(c.columns);
        def.setWidth(c.width, 0);
        def.setVisibleRows(c.visible);
        def.finish();
        EXPECT_EQ(def.columns().size(), c.expectColumns) << c.columns;
        EXPECT_EQ(def.columns()[0].width, c.expectWidth) << c.width;
        EXPECT_EQ(def.visibleRows(), c.expectVisible) << c.visible;
    }
}

TEST(TableDef, SettersIgnoreColumnsThatDoNotExistAndNullText) {
    TableDef def;
    def.setColumnCount(2);
    // Two columns have the indices 0 and 1, so 2 is the first past the end.
    def.setHeading("far", 2);
    def.setHeading("below", -1);
    def.setWidth(5, 7);
    def.setFormat("%d", 2);
    // Column 1 exists, so this call tries the null text alone.
    def.setHeading(nullptr, 1);
    def.setTitle(nullptr);
    def.finish();
    // Still two: a setter given column 2 or 7 must not add columns.
    ASSERT_EQ(def.columns().size(), 2u);
    EXPECT_EQ(def.columns()[0].heading, "");
    EXPECT_EQ(def.columns()[1].heading, "");
    EXPECT_EQ(def.title(), "");
}

TEST(TableDef, ProgressMarksGoToTheUi) {
    kyt::testing::ScopedUi term("", kyt::testing::STREAM);
    TableDef def;
    for (int i = 0; i < 3; ++i) def.progress(".");
    // A null mark must print nothing; the exact comparison would show any addition to the three
    // dots.
    def.progress(nullptr);
    EXPECT_EQ(term.output(), "...");
}

}  // namespace
