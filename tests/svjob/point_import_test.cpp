// Reading point files: what each format stores, every kind of bad line
// with its line number, and CSV that `svjob points` wrote read back to the
// same bytes.
#include "svjob/point_import.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>

#include "svjob/point_export.h"
#include "svjob/point_file.h"

namespace {

using svjob::PointFormat;

// Tests compare serialized bytes rather than fields, so a difference that == hides still fails:
// -0.0 equals 0.0 as a number but not as bytes, and a stray reserved byte shows up too.
std::string bytesOf(const std::vector<PointRecord>& records) {
    return svjob::pointFileBytes(records);
}

// Only these six fields are set. All other bytes keep what a default PointRecord holds, so the
// comparisons below also check that the reader leaves them alone.
PointRecord point(std::uint16_t no, double x, double y, std::int16_t road, float chainage,
                  float offset) {
    PointRecord record;
    record.setPointNo(no);
    record.setX(x);
    record.setY(y);
    record.setRoadNo(road);
    record.setChainage(chainage);
    record.setOffset(offset);
    return record;
}

TEST(PointImport, EachFormatStoresItsFieldsAndZeroReservedBytes) {
    struct Case {
        const char* name;
        const char* text;
        PointFormat format;
        // The road passed beside the file, for formats or headers without a road column. With
        // nullopt the points get road 0, as the third and fifth cases expect.
        std::optional<std::int16_t> road;
        std::vector<PointRecord> expected;
    };
    // The penzd and pnezd cases describe the same point with the two coordinates swapped:
    // "1,500.5,800.25" and "1,800.25,500.5" must both give x 500.5 and y 800.25. The elevation
    // 12.3 and the description are read but stored nowhere. The comma inside "edge, left" is
    // quoted, so that line still counts five fields, and it also lacks a final newline.
    const Case cases[] = {
        {"csv with every column",
         "point,x,y,road,chainage,offset\n101,20,8,1,1234.567,-2.5\n102,20.25,0,2,0,0\n",
         PointFormat::Csv,
         std::nullopt,
         {point(101, 20, 8, 1, 1234.567f, -2.5f), point(102, 20.25, 0, 2, 0, 0)}},
        {"csv without road: the given road",
         "point,x,y,chainage,offset\n7,1,2,3,4\n",
         PointFormat::Csv,
         12,
         {point(7, 1, 2, 12, 3, 4)}},
        {"csv, columns in another order, road 0 by default",
         "y,point,x\r\n2,7,1\r\n",
         PointFormat::Csv,
         std::nullopt,
         {point(7, 1, 2, 0, 0, 0)}},
        {"penzd: easting then northing, blank lines skipped",
         "1,500.5,800.25,12.3,kerb\n\n2,501,801,0,\"edge, left\"",
         PointFormat::Penzd,
         3,
         {point(1, 500.5, 800.25, 3, 0, 0), point(2, 501, 801, 3, 0, 0)}},
        {"pnezd: northing then easting",
         "1,800.25,500.5,12.3,kerb\n",
         PointFormat::Pnezd,
         std::nullopt,
         {point(1, 500.5, 800.25, 0, 0, 0)}},
        {"header only", "point,x,y,road,chainage,offset\n", PointFormat::Csv, std::nullopt, {}},
        {"empty instrument file", "", PointFormat::Penzd, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        svjob::PointImport result = svjob::readPointFile(c.text, c.format, c.road);
        // ASSERT ends the test here, because comparing the records of a failed import would only
        // bury the real message.
        ASSERT_TRUE(result.ok) << c.name << ": line " << result.badLine << ": " << result.problem;
        // Byte for byte: the reserved bytes are zero (the expected records
        // start all zero).
        EXPECT_EQ(bytesOf(result.records), bytesOf(c.expected)) << c.name;
    }
}

TEST(PointImport, TheFirstBadLineIsToldWithWhatIsWrong) {
    struct Case {
        const char* text;
        PointFormat format;
        std::optional<std::int16_t> road;
        std::size_t line;
        // A part of the message, so cases can pin the telling words without repeating the whole
        // sentence.
        const char* problem;
    };
    const Case cases[] = {
        {"", PointFormat::Csv, std::nullopt, 1, "no header"},
        {"point,x\n1,2\n", PointFormat::Csv, std::nullopt, 1, "no column \"y\""},
        {"point,x,y,height\n", PointFormat::Csv, std::nullopt, 1, "unknown column \"height\""},
        {"point,x,y,x\n", PointFormat::Csv, std::nullopt, 1, "column \"x\" twice"},
        {"point,x,y,road\n1,2,3,4\n", PointFormat::Csv, 5, 1, "road column"},
        {"point,x,y\n1,2,3\n1,2\n", PointFormat::Csv, std::nullopt, 3, "2 fields, expected 3"},
        {"point,x,y\n1,2,3,4\n", PointFormat::Csv, std::nullopt, 2, "4 fields, expected 3"},
        {"point,x,y\n65536,2,3\n", PointFormat::Csv, std::nullopt, 2,
         "point number \"65536\" is not a whole number from 0 to 65535"},
        {"point,x,y\n-1,2,3\n", PointFormat::Csv, std::nullopt, 2, "point number \"-1\""},
        {"point,x,y\n1.5,2,3\n", PointFormat::Csv, std::nullopt, 2, "point number \"1.5\""},
        {"point,x,y\n1,nan,3\n", PointFormat::Csv, std::nullopt, 2,
         "x \"nan\" is not a finite number"},
        {"point,x,y\n1,2,1e400\n", PointFormat::Csv, std::nullopt, 2, "y \"1e400\""},
        {"point,x,y\n1, 2,3\n", PointFormat::Csv, std::nullopt, 2, "x \" 2\""},
        {"point,x,y,road\n1,2,3,32768\n", PointFormat::Csv, std::nullopt, 2,
         "road \"32768\" is not a whole number from -32768 to 32767"},
        {"point,x,y,chainage\n1,2,3,1e39\n", PointFormat::Csv, std::nullopt, 2,
         "chainage \"1e39\" is not a finite number within the float range"},
        {"point,x,y,offset\n1,2,3,inf\n", PointFormat::Csv, std::nullopt, 2, "offset \"inf\""},
        {"point,x,y\n1,\"2,3\n", PointFormat::Csv, std::nullopt, 2, "quoted field is not closed"},
        {"1,2,3,4\n", PointFormat::Penzd, std::nullopt, 1, "4 fields, expected 5"},
        {"1,2,3,4,a,b\n", PointFormat::Pnezd, std::nullopt, 1, "6 fields, expected 5"},
        {"1,2,3,4,a\n2,2,3,x,b\n", PointFormat::Penzd, std::nullopt, 2,
         "elevation \"x\" is not a finite number"},
        {"1,2,3,,a\n", PointFormat::Penzd, std::nullopt, 1, "elevation \"\""},
        {"1,2,3,4,a\n\n\nP7,2,3,4,b\n", PointFormat::Pnezd, std::nullopt, 4, "point number \"P7\""},
        {"point,x,y\n1,2,3\n2,x,y\n3,x,y\n", PointFormat::Csv, std::nullopt, 3, "x \"x\""},
    };
    for (const Case& c : cases) {
        svjob::PointImport result = svjob::readPointFile(c.text, c.format, c.road);
        EXPECT_FALSE(result.ok) << c.text;
        // A failed import hands over no records at all, not even those from good lines before the
        // bad one, so a caller cannot store half a file.
        EXPECT_TRUE(result.records.empty()) << c.text;
        EXPECT_EQ(result.badLine, c.line) << c.text;
        EXPECT_NE(result.problem.find(c.problem), std::string::npos)
            << c.text << "\ngave: " << result.problem;
    }
}

TEST(PointImport, PointsWrittenAsCsvComeBackByteForByte) {
    // The fixed seed gives the same sequence on every run, so a failing record can be reproduced.
    std::mt19937_64 rng(991);
    std::vector<PointRecord> records;
    for (int i = 0; i < 3000; ++i) {
        // Any finite value of every field, the extremes included.
        double x, y;
        float chainage, offset;
        // Random bits reach every exponent, from tiny to huge values. An exponent of all ones
        // means infinity or NaN, which the reader refuses, so such draws are repeated.
        do x = std::bit_cast<double>(rng());
        while (!std::isfinite(x));
        do y = std::bit_cast<double>(rng());
        while (!std::isfinite(y));
        do chainage = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        while (!std::isfinite(chainage));
        do offset = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        while (!std::isfinite(offset));
        // Random bit patterns seldom look like coordinates. Every third record therefore gets x
        // from 500000.000 to 509999.999 and a chainage from 0 to 99.999, both in thousandths.
        if (i % 3 == 0) {  // survey-like values too
            x = 500000.0 + static_cast<double>(rng() % 10000000) / 1000.0;
            chainage = static_cast<float>(rng() % 100000) / 1000.0f;
        }
        // The casts keep the low 16 bits, so every point number and both signs of the road can
        // occur. Numbers may repeat among the 3000 records; each record must still come back in
        // its own place.
        records.push_back(point(static_cast<std::uint16_t>(rng()), x, y,
                                static_cast<std::int16_t>(rng()), chainage, offset));
    }
    // The text has to carry the sign of zero: "0" for -0.0 would read back as an equal number with
    // other bytes.
    records.push_back(point(0, -0.0, 0.0, -32768, -0.0f, 0.0f));
    records.push_back(point(65535, 0, 0, 32767, 0, 0));

    // No road is passed, because the reader refuses one when the file has a road column of its
    // own.
    svjob::PointImport back =
        svjob::readPointFile(svjob::pointsCsv(records), PointFormat::Csv, std::nullopt);
    ASSERT_TRUE(back.ok) << back.badLine << ": " << back.problem;
    EXPECT_EQ(bytesOf(back.records), bytesOf(records));
}

}  // namespace
