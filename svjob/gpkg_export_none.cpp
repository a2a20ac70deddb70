// A build without SQLite: no GeoPackage.
#include "svjob/gpkg_export.h"

namespace svjob {

const char* geoPackageMissing() {
    return "Built without SQLite: --format gpkg is left out.";
}

bool writeGeoPackage(const std::string&, const ExportJob&, std::string& error) {
    error = "this svjob is built without SQLite: it cannot write a GeoPackage";
    return false;
}

}  // namespace svjob
