// The job as a GeoPackage (OGC 12-128r18), written with SQLite where svjob
// is built with it: a points layer, and with sections a sections layer
// (lines from the left to the right point) and a bands layer (polygons),
// all in the job's CRS.
#pragma once

#include <string>

#include "svjob/export_job.h"

namespace svjob {

// Empty where this build writes GeoPackages; else what it leaves out.
const char* geoPackageMissing();

// Writes the GeoPackage to `path`, which must not exist; false, with the
// reason, when it could not be written (no file is left then).
bool writeGeoPackage(const std::string& path, const ExportJob& job, std::string& error);

}  // namespace svjob
