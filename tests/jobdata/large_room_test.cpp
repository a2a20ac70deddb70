// The room of a command's large areas: a vector whose capacity crosses the
// threshold between the ordinary heap and large room keeps its bytes both
// ways, and each block goes back the way it came (a sanitizer build sees a
// block given back the wrong way).
#include "jobdata/large_room.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

using Area = std::vector<unsigned char, LargeRoomAllocator<unsigned char>>;

unsigned char byteAt(std::size_t i) {
    return static_cast<unsigned char>((i * 131 + i / 4096) % 251);
}

void fill(Area& area, std::size_t size) {
    for (std::size_t i = area.size(); i < size; ++i) area.push_back(byteAt(i));
}

bool holdsItsBytes(const Area& area) {
    for (std::size_t i = 0; i < area.size(); ++i) {
        if (area[i] != byteAt(i)) return false;
    }
    return true;
}

TEST(LargeRoom, AnAreaKeepsItsBytesAcrossTheHeapAndLargeRoom) {
    for (const std::size_t size : {std::size_t{1000}, LARGE_ROOM_FROM - 1, LARGE_ROOM_FROM,
                                   LARGE_ROOM_FROM + 1, std::size_t{5} << 20}) {
        SCOPED_TRACE(size);
        Area area;
        fill(area, size / 2);
        // Grown into room of the other kind, then written to its last byte.
        fill(area, size);
        EXPECT_TRUE(holdsItsBytes(area));
        area.resize(600);
        area.shrink_to_fit();
        EXPECT_TRUE(holdsItsBytes(area));
        Area large;
        large.reserve(std::size_t{3} << 20);
        large = area;
        fill(large, std::size_t{3} << 20);
        EXPECT_TRUE(holdsItsBytes(large));
    }
}

}  // namespace
