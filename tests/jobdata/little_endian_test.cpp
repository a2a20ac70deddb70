// The files' byte order: each kind of field against its bytes as written
// out by hand, least significant first, and the point record's fields at
// their offsets.
#include "jobdata/little_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "jobdata/pointdb.h"

namespace {

using Bytes = std::array<unsigned char, 8>;

// Checks both directions against the same hand-written bytes. All eight bytes are compared, so for
// a narrower type the zeros after its own bytes also show that the store wrote nothing nonzero
// beyond its width.
template <typename T>
void expectBytes(T value, const Bytes& want) {
    Bytes got{};
    kyt::storeValueLittleEndian(got.data(), value);
    EXPECT_EQ(got, want) << value;
    EXPECT_EQ(kyt::loadValueLittleEndian<T>(want.data()), value);
}

TEST(LittleEndian, EachFieldTypeAsItsBytes) {
    expectBytes<std::uint16_t>(0x1234, {0x34, 0x12});
    expectBytes<std::int16_t>(-2, {0xFE, 0xFF});
    expectBytes<float>(1.0f, {0x00, 0x00, 0x80, 0x3F});
    // Negative zero equals zero as a number, so only the byte comparison sees the sign bit.
    expectBytes<float>(-0.0f, {0x00, 0x00, 0x00, 0x80});
    expectBytes<double>(1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
    expectBytes<double>(-1234.5, {0, 0, 0, 0, 0, 0x4A, 0x93, 0xC0});
}

TEST(LittleEndian, NumbersOfEveryWidthThroughStringsAndBuffers) {
    const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x88";
    // The last byte has its high bit set, so a load that sign-extended a char would give a
    // different number.
    EXPECT_EQ(kyt::loadLittleEndian<8>(bytes, 0), 0x8807060504030201u);
    EXPECT_EQ(kyt::loadLittleEndian<3>(bytes, 5), 0x880706u);
    EXPECT_EQ(kyt::loadLittleEndian<1>(bytes, 7), 0x88u);

    std::string out = "x";
    kyt::appendLittleEndian<3>(out, 0xAABBCCDDEEu);  // the low bytes only
    EXPECT_EQ(out, "x\xEE\xDD\xCC");
    char buffer[5] = {'a', 'b', 'c', 'd', 'e'};
    // Bytes 1 and 2 change; the neighbours a, d and e must stay.
    kyt::storeLittleEndian<2>(buffer + 1, 0x0102u);
    // The literal is split because d and e are hex digits and would otherwise join the \x01
    // escape.
    EXPECT_EQ(std::string(buffer, 5),
              "a\x02\x01"
              "de");
}

TEST(LittleEndian, PointRecordFieldsAtTheirOffsets) {
    PointRecord record;
    record.setPointNo(0x0102);
    record.setRoadNo(-3);
    record.setChainage(2.0f);
    record.setX(1.0);
    EXPECT_EQ(record.bytes[10], 0x02);
    EXPECT_EQ(record.bytes[11], 0x01);
    // -3 is 0xFFFD in two's complement, low byte first.
    EXPECT_EQ(record.bytes[62], 0xFD);
    EXPECT_EQ(record.bytes[63], 0xFF);
    EXPECT_EQ(record.bytes[67], 0x40);  // 2.0f is 0x40000000
    EXPECT_EQ(record.bytes[64], 0x00);
    // The double fills bytes 14 to 21, so its top two bytes come last.
    EXPECT_EQ(record.bytes[21], 0x3F);  // 1.0 is 0x3FF0000000000000
    EXPECT_EQ(record.bytes[20], 0xF0);
    EXPECT_EQ(record.x(), 1.0);
    EXPECT_EQ(record.roadNo(), -3);
}

}  // namespace
