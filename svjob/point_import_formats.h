// The point files of other software read into records: LandXML CgPoints and
// GeoJSON Point features. Both are refused or read as a whole, with the line
// of the first problem, as point_import.h's formats are.
#pragma once

#include <string_view>

#include "svjob/point_import.h"

namespace svjob {

// Every CgPoint: its name the point number, its text "northing easting"
// with an elevation or none; a CgPoints group named "road N" gives its
// points' road, a desc "chainage C offset O" their chainage and offset, as
// `svjob points --format landxml` writes them.
PointImport readLandXmlPoints(std::string_view text, const PointReadOptions& options);

// Every Point feature of a FeatureCollection: its coordinates easting,
// northing (an elevation may follow), its properties point (the number) and
// any of road, chainage, offset. Features of other geometries (sections)
// are passed over.
PointImport readGeoJsonPoints(std::string_view text, const PointReadOptions& options);

}  // namespace svjob
