// Shared set-up for the tests of the skew commands: a fresh job directory
// with its parameter file, an empty skew table of the program's columns,
// and rows and databases built from chosen values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/tablelib.h"
#include "skew/skew_globals.h"
#include "skew/skew_program.h"
#include "tests/support/job_fixture.h"

namespace skewtest {

struct Row {
    double chainage;
    std::uint16_t left, centre, right;
    double band;
};

class SkewCommandTest : public testjob::JobDirTest {
  protected:
    void SetUp() override {
        skewTable = TableFile{};
        currentRoad = 1;
        snapStarted = 0;
        defineSkewTableFile();
        ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "", "", "001"));
    }

    static void setRows(const std::vector<Row>& rows) {
        skewTable.endRow = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto r = static_cast<std::int16_t>(i);
            setCellDouble(skewTable, rows[i].chainage, SKEW_COL_CHAINAGE, r);
            setCellUnsigned(skewTable, rows[i].left, SKEW_COL_LEFT, r);
            setCellUnsigned(skewTable, rows[i].centre, SKEW_COL_CENTRE, r);
            setCellUnsigned(skewTable, rows[i].right, SKEW_COL_RIGHT, r);
            setCellDouble(skewTable, rows[i].band, SKEW_COL_BAND, r);
        }
    }

    static double chainageAt(std::int16_t row) {
        return cellDouble(skewTable, SKEW_COL_CHAINAGE, row);
    }

    static std::vector<PointRecord> writeDb(const std::vector<testjob::PointSpec>& specs) {
        std::vector<PointRecord> records = testjob::makePoints(specs);
        EXPECT_TRUE(testjob::writePointDb("db.001", records));
        return records;
    }
};

}  // namespace skewtest
