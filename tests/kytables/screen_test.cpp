// The cell grid and the stack of windows saved over it.
#include "kytables/screen.h"

#include <gtest/gtest.h>

#include "kytables/window_stack.h"

namespace kyt {
namespace {

std::string trimmed(const Screen& s, int row) {
    std::string text = s.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST(Screen, PutAndFillAreClippedToTheScreen) {
    struct Case {
        int row, col;
        const char* text;
        const char* expectedRow;  // row `row` afterwards, trailing blanks removed
    };
    const Case cases[] = {
        {0, 0, "abc", "abc"},
        {3, -2, "abcde", "cde"},
        {24, 77, "abcdef",
         "                                                                             abc"},
        {0, 80, "abc", ""},
    };
    for (const Case& c : cases) {
        Screen s;
        s.put(c.row, c.col, c.text);
        EXPECT_EQ(trimmed(s, c.row), c.expectedRow) << c.row << "," << c.col;
    }
    Screen s;
    s.put(-1, 0, "x");
    s.put(25, 0, "x");
    s.fill(-1, 0, 80, U'x');
    EXPECT_EQ(s, Screen{});  // rows off the screen write nothing

    s.fill(2, 78, 10, U'─', ATTR_REVERSE);
    EXPECT_EQ(s.rowText(2).substr(78), "──");
    EXPECT_EQ(s.at(2, 79).attr, ATTR_REVERSE);
    EXPECT_EQ(s.rowText(2).size(), 78u + 2 * 3);  // 78 blanks and two 3-byte characters
    s.clear();
    EXPECT_EQ(s, Screen{});
}

// A picture with a different character in every cell, so any cell put back
// in the wrong place shows.
Screen numbered() {
    Screen s;
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c)
            s.at(r, c) = Cell{static_cast<char32_t>(0x4000 + r * SCREEN_COLS + c)};
    return s;
}

void paint(Screen& s, int row, int col, int rows, int cols, char32_t ch) {
    for (int r = row; r < row + rows; ++r) s.fill(r, col, cols, ch);
}

TEST(WindowStack, RemovingInAnyOrderBringsBackThePicture) {
    // Three overlapping windows A, B, C (shown in this order), removed in
    // every order: the first picture must come back each time.
    const int orders[][3] = {{2, 1, 0}, {0, 1, 2}, {1, 0, 2}, {0, 2, 1}, {1, 2, 0}, {2, 0, 1}};
    for (const auto& order : orders) {
        Screen s = numbered();
        const Screen original = s;
        WindowStack stack(s);
        int ids[3];
        ids[0] = stack.push(2, 2, 6, 20);
        paint(s, 2, 2, 6, 20, U'A');
        ids[1] = stack.push(4, 10, 6, 20);
        paint(s, 4, 10, 6, 20, U'B');
        ids[2] = stack.push(6, 5, 3, 40);
        paint(s, 6, 5, 3, 40, U'C');
        stack.remove(ids[order[0]]);
        stack.remove(ids[order[1]]);
        EXPECT_EQ(stack.count(), 1);
        stack.remove(ids[order[2]]);
        EXPECT_EQ(s, original) << order[0] << order[1] << order[2];
        EXPECT_EQ(stack.count(), 0);
    }
}

TEST(WindowStack, RemovingALowerWindowKeepsTheUpperOneOnScreen) {
    Screen s;
    WindowStack stack(s);
    int lower = stack.push(0, 0, 3, 10);
    paint(s, 0, 0, 3, 10, U'A');
    int upper = stack.push(1, 5, 3, 10);
    paint(s, 1, 5, 3, 10, U'B');
    stack.remove(lower);
    EXPECT_EQ(trimmed(s, 0), "");
    EXPECT_EQ(trimmed(s, 1), "     BBBBBBBBBB");
    stack.remove(upper);
    EXPECT_EQ(s, Screen{});
}

TEST(WindowStack, UnknownIdsAndAreasOffTheScreenAreSafe) {
    Screen s = numbered();
    const Screen original = s;
    WindowStack stack(s);
    stack.remove(12345);
    int id = stack.push(22, 70, 5, 20);  // reaches past both edges: clipped
    paint(s, 22, 70, 5, 20, U'X');
    stack.remove(id);
    stack.remove(id);  // a second removal does nothing
    EXPECT_EQ(s, original);
}

TEST(WindowStack, PutBaseDrawsBeneathTheWindows) {
    Screen s;
    WindowStack stack(s);
    int lower = stack.push(23, 0, 2, 10);
    paint(s, 23, 0, 2, 10, U'A');
    int upper = stack.push(22, 5, 3, 10);
    paint(s, 22, 5, 3, 10, U'B');
    for (int c = 0; c < 20; ++c) stack.putBase(23, c, Cell{U'.'});
    // Visible only where no window covers the row.
    EXPECT_EQ(trimmed(s, 23), "AAAAABBBBBBBBBB.....");
    stack.remove(upper);
    EXPECT_EQ(trimmed(s, 23), "AAAAAAAAAA..........");
    stack.remove(lower);
    EXPECT_EQ(trimmed(s, 23), "....................");
}

}  // namespace
}  // namespace kyt
