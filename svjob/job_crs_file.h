// The job's CRS file (jobdata/job_crs.h) as svjob reads and writes it, and
// the CRS a command works in: the job's, or the one --crs gives.
#pragma once

#include <optional>
#include <string>

#include "jobdata/job_crs.h"
#include "svjob/command_line.h"
#include "svjob/job_folder.h"

namespace svjob {

// The job's CRS; a job without the file has none and x as its easting.
// False (told) when the file cannot be read or is damaged.
bool readJobCrsTold(Streams& streams, JobCrs& crs);

// Replaces the file atomically; false (told) when it cannot be written.
bool writeJobCrsTold(Streams& streams, const JobCrs& crs);

// The job's CRS with --crs EPSG:N of the command over it; false (told)
// when either cannot be used.
bool commandCrsTold(Streams& streams, const ParsedArgs& args, JobCrs& crs);

// "EPSG:N" checked as a CRS this build knows (with PROJ: one PROJ knows);
// false (told, naming `what`).
bool readCrsOperandTold(Streams& streams, const std::string& what, const std::string& text,
                        int& code);

}  // namespace svjob
