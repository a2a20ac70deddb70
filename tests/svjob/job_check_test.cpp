// svjob check on a job made to hold one of each mistake: each is found
// once, in its own words; a sound job gives nothing and exit status 0.
#include "svjob/job_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/job_fixture.h"
#include "tests/svjob/svjob_fixture.h"

namespace {

using svjobtest::callSvjob;

class JobCheck : public testjob::JobDirTest {};

std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(JobCheck, FindsEachMistakeOnce) {
    svjobtest::writeJob({
        // 0-2: row 1, a sound section across road 1 with a band of 1.
        {101, 0, 0, 1, 0, 0},
        {102, 5, 0, 1, 0, 0},
        {103, 10, 0, 1, 0, 0},
        // 3-5: row 2, sound too.
        {111, 0, 20, 1, 0, 0},
        {112, 5, 20, 1, 0, 0},
        {113, 10, 20, 1, 0, 0},
        // 6: point 102 twice (on row 1 still).
        {102, 5, 0.5, 1, 0, 0},
        // 7-8: row 3 lacks its right point 999 (its points of road 2, which
        // has no skew table).
        {121, 0, 30, 2, 0, 0},
        {122, 5, 30, 2, 0, 0},
        // 9-11: row 4's left and centre coincide.
        {131, 0, 40, 2, 0, 0},
        {132, 0, 40, 2, 0, 0},
        {133, 10, 40, 2, 0, 0},
        // 12-14: row 5's band overlaps row 1's.
        {141, 0, 0.5, 1, 0, 0},
        {142, 5, 0.5, 1, 0, 0},
        {143, 10, 0.5, 1, 0, 0},
        // 15-17: row 6 at chainage 20000; 18: a point on it stored at 17000.5.
        {151, 0, 60, 1, 0, 0},
        {152, 5, 60, 1, 0, 0},
        {153, 10, 60, 1, 0, 0},
        {170, 5, 60.5, 1, 17000.5f, 0},
        // 19: a point of road 1 far from every section.
        {160, 50, 50, 1, 0, 0},
        // 20-22: row 7's centre is not between its ends.
        {181, 0, 80, 2, 0, 0},
        {182, 20, 80, 2, 0, 0},
        {183, 10, 80, 2, 0, 0},
    });
    svjobtest::writeSkewTable("skew1", {{100, 101, 102, 103, 1},
                                        {120, 111, 112, 113, 1},
                                        {130, 121, 122, 999, 1},
                                        {140, 131, 132, 133, 1},
                                        {150, 141, 142, 143, 1},
                                        {20000, 151, 152, 153, 1},
                                        {180, 181, 182, 183, 1}});
    const svjobtest::Outcome run = callSvjob({"check"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(sortedLines(run.out),
              sortedLines("check,road,item,what,where\n"
                          "duplicate,1,point 102,point 102 is also record 1,record 6\n"
                          "missing,1,row 3,Point 999 not in database,skew1 row 3\n"
                          "coincide,1,row 4,left and centre points 131 and 132 coincide,skew1 "
                          "row 4\n"
                          "overlap,1,row 5,its band overlaps row 1's,skew1 row 5\n"
                          "chainage,1,row 6,chainage 20000 lies 16384 m or more from 0: the "
                          "stored float's step exceeds 1 mm there,skew1 row 6\n"
                          "chainage,1,point 170,chainage 17000.5 lies 16384 m or more from 0: "
                          "the stored float's step exceeds 1 mm there,record 18\n"
                          "off section,1,point 160,point 160 lies on no section of skew1,record "
                          "19\n"
                          "section,1,row 7,centre point 182 does not lie between 181 and 183,"
                          "skew1 row 7\n"));
    EXPECT_EQ(run.err, "svjob: db.001: 23 points, skew1: 8 findings\n");
}

TEST_F(JobCheck, ASoundJobGivesNothing) {
    svjobtest::writeJob(svjobtest::smallJob());
    svjobtest::writeSkewTable("skew1", {{0, 101, 102, 103, 0.5}});
    const svjobtest::Outcome run = callSvjob({"check"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "check,road,item,what,where\n");
    // A chainage just below 16384 keeps its millimetres.
    svjobtest::writeSkewTable("skew1", {{16383.99, 101, 102, 103, 0.5}});
    EXPECT_EQ(callSvjob({"check"}).status, 0);
    // From 16384 m on, either side of 0, the float steps by 2 mm.
    svjobtest::writeSkewTable("skew1", {{-16384, 101, 102, 103, 0.5}});
    const svjobtest::Outcome far = callSvjob({"check"});
    EXPECT_EQ(far.status, 1);
    EXPECT_NE(far.out.find("chainage,1,row 1,chainage -16384 lies 16384 m or more from 0: "),
              std::string::npos)
        << far.out;
    const svjobtest::Outcome refused = callSvjob({"check", "--skew", "snap2"});
    EXPECT_EQ(refused.status, 2);
}

// The example job's data are sound: nothing is found in them.
TEST_F(JobCheck, TheExampleJobHasNoMistakes) {
    for (const char* name : {"kyprm.dat", "db.001", "skew1", "snap2", "lsext001", "skew.001"}) {
        ASSERT_TRUE(
            testjob::writeFile(name, testjob::readFile(std::string(EXAMPLE_JOB_DIR) + "/" + name)))
            << name;
    }
    const svjobtest::Outcome run = callSvjob({"check"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "check,road,item,what,where\n");
    EXPECT_EQ(run.err, "svjob: db.001: 30 points, skew1: nothing found\n");
}

// Bands side by side that meet are no overlap; a band a millimetre into
// its neighbour's is.
TEST(JobCheckBands, TouchingIsNoOverlap) {
    std::vector<PointRecord> records = testjob::makePoints({
        {1, 0, 0, 1, 0, 0},
        {2, 5, 0, 1, 0, 0},
        {3, 10, 0, 1, 0, 0},
        {4, 0, 2, 1, 0, 0},
        {5, 5, 2, 1, 0, 0},
        {6, 10, 2, 1, 0, 0},
        {7, 0, 3.998, 1, 0, 0},
        {8, 5, 3.998, 1, 0, 0},
        {9, 10, 3.998, 1, 0, 0},
    });
    const svjob::CheckedTable table{
        "skew1", 1, {{0, 1, 2, 3, 1}, {2, 4, 5, 6, 1}, {4, 7, 8, 9, 1}}};
    const std::vector<svjob::Finding> findings = svjob::checkJob(records, {table});
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].check, "overlap");
    EXPECT_EQ(findings[0].item, "row 3");
    EXPECT_EQ(findings[0].what, "its band overlaps row 2's");
}

}  // namespace
