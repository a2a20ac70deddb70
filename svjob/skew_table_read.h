// A skew table given on svjob's command line (--skew TABLE) read and its
// sections placed by the database's points, for the plot and the exports.
#pragma once

#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "jobdata/table_format_types.h"
#include "svjob/export_job.h"
#include "svjob/job_folder.h"
#include "svjob/plot_sections.h"

namespace svjob {

// The rows of the skew table and the road its name gives; false (told)
// when the name is none of a skew table or the table cannot be read.
bool readSkewTableTold(Streams& streams, const std::string& path, int& road,
                       std::vector<kyt::TableRow>& rows);

// Appends the table's sections; a section with a point the database lacks
// is told, with `leftOut` ("the section is not drawn"), and left out.
// False (told) when the table cannot be read.
bool readSkewSectionsTold(Streams& streams, const std::string& path, const PointPlaces& places,
                          std::vector<ExportSection>& sections, const char* leftOut);

// Replaces the file `path` by `bytes` atomically; a device or FIFO of that
// name (/dev/null, a pipe) would be renamed over and lost, so it is
// refused. False (told) when nothing was written.
bool writeOutputFileTold(Streams& streams, const std::string& path, const std::string& bytes);

}  // namespace svjob
