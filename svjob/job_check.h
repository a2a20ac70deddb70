// The job's data looked over for the mistakes that cost a surveyor a day:
// point numbers twice, skew sections whose points are missing or coincide
// (or fail the checks Run Snap makes), points of a road that no section of
// its skew table takes, bands that overlap, and chainages the database's
// single-precision float cannot keep to the millimetre. Pure: data in,
// findings out. The section tests are skew_sections' own.
#pragma once

#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "jobdata/section_check.h"

namespace svjob {

struct CheckedTable {
    std::string name;  // "skew1"
    int road = 0;      // the road its name gives
    std::vector<SectionRow> rows;
};

// One line of the report: what was checked, the road, the row or point,
// what is wrong, and where it is (a record or a table's row).
struct Finding {
    std::string check;
    std::string road;
    std::string item;
    std::string what;
    std::string where;
};

inline constexpr const char* CHECK_CSV_HEADER = "check,road,item,what,where";

// From this chainage on, a float's step is more than a millimetre.
inline constexpr double FLOAT_MILLIMETRE_LIMIT = 16384.0;

std::vector<Finding> checkJob(const std::vector<PointRecord>& records,
                              const std::vector<CheckedTable>& tables);

// The header and a line per finding, each ending with LF.
std::string findingsCsv(const std::vector<Finding>& findings);

}  // namespace svjob
