// The snap chainages table as the editor shows it: title, visible rows, and
// each column's heading, width and display format.
#include <gtest/gtest.h>

#include "kytables/kytables.h"
#include "snap/snap_globals.h"
#include "snap/snap_program.h"

namespace {

TEST(SnapLayoutTest, ColumnsOfTheTable) {
    defineSnapLayout();
    EXPECT_EQ(snapLayout.title(), "Snap Chainages Table");
    EXPECT_EQ(snapLayout.visibleRows(), 17);
    const char* const headings[] = {"From Chainage", "To Chainage", "Interval", "Band Width"};
    ASSERT_EQ(snapLayout.columns().size(), 4u);
    for (std::size_t col = 0; col < 4; ++col) {
        SCOPED_TRACE(col);
        EXPECT_EQ(snapLayout.columns()[col].heading, headings[col]);
        EXPECT_EQ(snapLayout.columns()[col].width, 18);
        EXPECT_EQ(snapLayout.columns()[col].format, "%15.3f");
    }
}

}  // namespace
