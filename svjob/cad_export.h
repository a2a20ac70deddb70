// The job for CAD and road-design software: DXF (AutoCAD R12, ASCII), which
// every CAD program and field controller opens, and LandXML 1.2, which
// road-design and field software exchange points in.
#pragma once

#include <cstddef>
#include <string>

#include "svjob/export_job.h"

namespace svjob {

// Layers ROAD_N (one per road) with a POINT per point and its number as a
// TEXT beside it, SECTIONS with a LINE from the left to the right point of
// each section, BANDS with each band as a closed POLYLINE; x the easting, y
// the northing. A place DXF cannot hold (infinity, NaN) is left out and
// counted in `leftOut`.
std::string jobDxf(const ExportJob& job, std::size_t& leftOut);

// CgPoints in runs of one road (a group named "road N"), each CgPoint named
// by its point number with "northing easting" as the standard orders them
// and "chainage C offset O" as its desc; the job's CRS as the
// CoordinateSystem's epsgCode; each section as a PlanFeature whose line
// runs from its left to its right point, its chainage and band width in
// its desc. `date` and `time` are the file's ("2027-01-02", "22:30:00").
std::string jobLandXml(const ExportJob& job, const std::string& date, const std::string& time);

}  // namespace svjob
