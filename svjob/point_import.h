// Reading a point file into database records: our CSV (with its header),
// and the headerless comma-separated files of survey instruments and office
// software, point-easting-northing-elevation-description (penzd) and
// point-northing-easting-elevation-description (pnezd). Every line is
// checked; the first bad one stops the reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/pointdb.h"

namespace svjob {

enum class PointFormat { Csv, Penzd, Pnezd };

// "csv", "penzd", "pnezd".
std::optional<PointFormat> pointFormatNamed(std::string_view name);

struct PointImport {
    bool ok = false;
    std::vector<PointRecord> records;  // in the file's order, when ok
    std::size_t badLine = 0;           // the first bad line, counted from 1
    std::string problem;               // what is wrong with it
};

// The records of the text. Every record's reserved bytes are zero. x is the
// easting and y the northing; elevation and description are checked as
// fields but not stored. Empty lines are skipped. `road` is the road of
// every point when the file has no road column (penzd and pnezd never have
// one); a CSV file with a road column and a given road is refused, since
// one of the two would be ignored.
PointImport readPointFile(std::string_view text, PointFormat format,
                          std::optional<std::int16_t> road);

}  // namespace svjob
