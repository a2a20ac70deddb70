// The job folder of svjob's tests.
#include "tests/svjob/svjob_fixture.h"

#include <sstream>

#include "jobdata/table_format_ascii.h"
#include "jobdata/table_format_binary.h"
#include "jobdata/table_format_types.h"
#include "svjob/svjob.h"

namespace svjobtest {
namespace {

// Prepares the files svjob's tests work on and runs svjob on them. Tables start as rows of plain
// doubles, which tableRows turns into cells typed by column before they are encoded, as text for
// skew tables and as binary for snap tables. File names are relative, so the test must already be
// in its job folder.
std::vector<kyt::TableRow> tableRows(const std::vector<int>& types,
                                     const std::vector<std::vector<double>>& rows) {
    std::vector<kyt::TableRow> cells;
    for (const std::vector<double>& row : rows) {
        kyt::TableRow cellRow;
        for (std::size_t col = 0; col < row.size(); ++col) {
            kyt::TableCell cell;
            // The row's own length drives the index into types, so a row may hold at most five
            // values for a skew table and four for a snap table.
            if (types[col] == COL_UNSIGNED) {
                // The value must lie within 0 to 65535 before the cast: 101.0 is stored as 101,
                // and a fraction would be dropped.
                cell.u = static_cast<std::uint16_t>(row[col]);
            } else {
                cell.d = row[col];
            }
            cellRow.push_back(cell);
        }
        cells.push_back(cellRow);
    }
    return cells;
}

}  // namespace

Outcome callSvjob(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    svjob::Streams streams{out, err};
    Outcome run;
    run.status = svjob::runSvjob(args, streams);
    run.out = out.str();
    run.err = err.str();
    return run;
}

void writeJob(const std::vector<testjob::PointSpec>& points) {
    // A failed ASSERT leaves this helper but not the function that called it, which goes on with
    // an incomplete job.
    ASSERT_TRUE(testjob::writeJobParams("kyprm.dat", "", "", "001"));
    ASSERT_TRUE(testjob::writePointDb("db.001", testjob::makePoints(points)));
}

void writeSkewTable(const std::string& name, const std::vector<std::vector<double>>& rows) {
    const std::vector<int> types = {COL_DOUBLE, COL_UNSIGNED, COL_UNSIGNED, COL_UNSIGNED,
                                    COL_DOUBLE};
    ASSERT_TRUE(testjob::writeFile(name, kyt::encodeAscii(types, tableRows(types, rows))));
}

void writeSnapTable(const std::string& name, const std::vector<std::vector<double>>& rows) {
    const std::vector<int> types(4, COL_DOUBLE);
    ASSERT_TRUE(testjob::writeFile(name, kyt::encodeBinary(types, tableRows(types, rows))));
}

const std::vector<testjob::PointSpec>& smallJob() {
    // The order counts: svjob changes numbers records from zero, so 201 is record 3 and 202 is
    // record 4.
    static const std::vector<testjob::PointSpec> points = {
        {101, 20.0, 8.0, 1, 0.0f, 0.0f},      {102, 20.0, 0.0, 1, 1234.567f, 0.0f},
        {103, 20.0, -8.0, 1, 0.0f, -2.5f},    {201, 1100.25, 50.0, 2, 99.6f, 0.0f},
        {202, 1120.5, 50.0, 2, 120.3f, 0.1f},
    };
    return points;
}

}  // namespace svjobtest
