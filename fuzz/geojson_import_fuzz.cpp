// svjob's GeoJSON point import (see point_file_formats.h); the export has
// no free text.
#include "fuzz/point_file_formats.h"
#include "svjob/point_export.h"
#include "svjob/point_import_formats.h"

namespace {

std::string geoJson(const svjob::ExportJob& job, const std::string&) {
    return svjob::pointsGeoJson(job);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzz::checkPointFile({svjob::readGeoJsonPoints, geoJson, 4326, true}, data, size);
}
