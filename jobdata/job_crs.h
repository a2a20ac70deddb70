// The job's coordinate reference system and axes, kept beside its files in
// "job.crs" so that exports can say where the job lies:
//
//   EPSG:25832        the CRS by its EPSG code, or "none"
//   easting x         which of the database's x and y holds the easting
//
// Pure: the text of the file and back; svjob reads and writes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file, in the job's folder.
inline constexpr const char* JOB_CRS_FILE = "job.crs";

struct JobCrs {
    std::optional<int> epsg;  // none: the job's place is not known
    bool eastingIsY = false;  // the default: x is the easting, y the northing
};

// "EPSG:N" (the prefix in any case) with N a whole number from 1 to
// 999999999; false for anything else.
bool readEpsgName(std::string_view text, int& code);
// "EPSG:25832".
std::string epsgName(int code);
// "urn:ogc:def:crs:EPSG::25832", as GDAL reads a GeoJSON file's crs.
std::string epsgUrn(int code);

// The file's text read; false, with what is wrong in `error`.
bool readJobCrs(std::string_view text, JobCrs& crs, std::string& error);
// The file's text: both lines, each ending with LF.
std::string jobCrsText(const JobCrs& crs);
