// Comparing point databases record by record.
#include "svjob/point_diff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "svjob/point_file.h"
#include "tests/support/job_fixture.h"

namespace {

using testjob::PointSpec;

// Checks what a comparison of two point databases reports, with whole files held as byte strings.
// database builds such a string from point specs plus an optional trailing fragment, and lines
// turns the changes found into CSV text. The tests go from single fields of one record, through
// reserved bytes, record counts and fragments, down to diffRecord on two records whose bytes are
// set by hand.
std::string database(const std::vector<PointSpec>& specs, const std::string& fragment = "") {
    return testjob::pointDbBytes(testjob::makePoints(specs)) + fragment;
}

std::string lines(const svjob::PointDiff& diff) {
    return svjob::diffCsv(diff.changes);
}

const std::vector<PointSpec> JOB = {
    {101, 20.0, 8.0, 1, 0.0f, 0.0f},
    {102, 20.0, 0.0, 1, 1234.567f, -2.5f},
};

TEST(PointDiff, EachChangedFieldIsOneLineInItsShortestText) {
    struct Case {
        const char* name;
        PointSpec second;  // the new second record
        const char* line;
    };
    // The leading 1 is the record's index counted from 0, and 102 is the old point number, kept
    // even when the point itself becomes 103. The y case changes only the sign of zero, which ==
    // would miss. Chainage prints as 1234.567, the shortest text for the float, not the longer one
    // its value has as a double.
    const Case cases[] = {
        {"point", {103, 20.0, 0.0, 1, 1234.567f, -2.5f}, "1,102,point,102,103\n"},
        {"x", {102, 20.1, 0.0, 1, 1234.567f, -2.5f}, "1,102,x,20,20.1\n"},
        {"y", {102, 20.0, -0.0, 1, 1234.567f, -2.5f}, "1,102,y,0,-0\n"},
        {"road", {102, 20.0, 0.0, -1, 1234.567f, -2.5f}, "1,102,road,1,-1\n"},
        {"chainage", {102, 20.0, 0.0, 1, 40.0f, -2.5f}, "1,102,chainage,1234.567,40\n"},
        {"offset", {102, 20.0, 0.0, 1, 1234.567f, 0.1f}, "1,102,offset,-2.5,0.1\n"},
    };
    for (const Case& c : cases) {
        svjob::PointDiff diff = svjob::diffPointFiles(database(JOB), database({JOB[0], c.second}));
        EXPECT_FALSE(diff.equal()) << c.name;
        // Comparing the whole text, header included, also proves that no other field was reported.
        EXPECT_EQ(lines(diff), std::string("record,point,field,old,new\n") + c.line) << c.name;
        EXPECT_EQ(diff.changedRecords, 1u) << c.name;
    }
}

TEST(PointDiff, ReservedBytesRecordsAtTheEndAndFragmentsAreToldAsSuch) {
    const std::string before = database(JOB);
    std::string reserved = before;
    // Records are 77 bytes long, so this is byte 31 of the second one, inside the reserved area
    // that is reported by its start as reserved@30.
    reserved[77 + 31] = '\x7f';  // a reserved byte of the second record
    // Flipping a bit changes the byte whatever it held before. Byte 73 belongs to the area
    // reported as reserved@72.
    reserved[77 + 73] ^= 1;
    struct Case {
        const char* name;
        std::string oldBytes, newBytes;
        std::vector<std::string> expectedLines;
        const char* summary;
    };
    const std::string firstOnly = database({JOB[0]});
    const Case cases[] = {
        {"equal", before, before, {}, "equal (2 records)"},
        {"reserved",
         before,
         reserved,
         {"1,102,reserved@30,", "1,102,reserved@72,"},
         "1 record changed (2 records before, 2 after)"},
        {"added",
         firstOnly,
         before,
         {"1,102,record,absent,present"},
         "0 records changed, 1 record added (1 record before, 2 after)"},
        {"missing",
         before,
         firstOnly,
         {"1,102,record,present,absent"},
         "0 records changed, 1 record missing (2 records before, 1 after)"},
        {"fragment",
         before,
         before + "\x01\x02",
         {",,fragment,,0102"},
         "0 records changed, the trailing fragments differ (2 records before, 2 after)"},
        {"empty against empty", "", "", {}, "equal (0 records)"},
    };
    for (const Case& c : cases) {
        svjob::PointDiff diff = svjob::diffPointFiles(c.oldBytes, c.newBytes);
        EXPECT_EQ(diff.equal(), c.expectedLines.empty()) << c.name;
        // The count has to match as well, because the search below only shows that the expected
        // lines are present, not that there are no others.
        ASSERT_EQ(diff.changes.size(), c.expectedLines.size()) << c.name << "\n" << lines(diff);
        std::string text = lines(diff);
        for (const std::string& line : c.expectedLines) {
            // The leading line feed ties the match to the start of a line; the header line
            // supplies it for the first change. Expected lines may be just beginnings, so the
            // reserved cases stop before the hexadecimal bytes.
            EXPECT_NE(text.find("\n" + line), std::string::npos) << c.name << "\n" << text;
        }
        EXPECT_EQ(svjob::diffSummary(diff), c.summary) << c.name;
    }
    // The reserved area's old and new bytes in hexadecimal.
    svjob::PointDiff diff = svjob::diffPointFiles(before, reserved);
    // 64 digits at two per byte make an area of 32 bytes.
    EXPECT_EQ(diff.changes[0].oldText.size(), 64u);
    // Byte 31 is the second byte of the area that starts at 30, so its digits are at positions 2
    // and 3.
    EXPECT_EQ(diff.changes[0].newText.substr(2, 2), "7f");
}

TEST(PointDiff, FieldsAreComparedByTheirBytes) {
    // Two NaNs of other payloads read the same as text, yet differ.
    PointRecord a = testjob::makePoint({1, 0, 0, 0, 0, 0}, 1);
    PointRecord b = a;
    const std::uint32_t quietNan = 0x7fc00000u, otherNan = 0x7fc00001u;
    // The bits are copied straight into the four bytes that diffRecord reports as chainage, so the
    // payload stays exactly as given.
    std::memcpy(a.bytes + 64, &quietNan, 4);
    std::memcpy(b.bytes + 64, &otherNan, 4);
    std::vector<svjob::FieldChange> changes;
    svjob::diffRecord(0, a, b, changes);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].field, "chainage");
    EXPECT_EQ(changes[0].oldText, "nan");
}

}  // namespace
