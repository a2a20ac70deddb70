// Grid coordinates of an EPSG CRS as WGS 84 longitude and latitude, and
// the name of a CRS, through PROJ where svjob is built with it. A build
// without PROJ (the Windows one) has the same interface: every call says
// that it cannot.
#pragma once

#include <memory>
#include <string>

namespace svjob {

// Empty where this build reprojects; else what it leaves out, for --help.
const char* reprojectionMissing();

// The CRS's name ("ETRS89 / UTM zone 32N"); empty when it cannot be told.
// False, with the reason, when the CRS is unknown.
bool describeCrs(int epsg, std::string& name, std::string& error);

// The CRS as OGC WKT, for a GeoPackage's gpkg_spatial_ref_sys; empty when
// this build cannot tell it.
std::string crsWkt(int epsg);

class ToWgs84 {
public:
    ToWgs84();
    ~ToWgs84();
    ToWgs84(const ToWgs84&) = delete;
    ToWgs84& operator=(const ToWgs84&) = delete;

    // From the grid of EPSG:`epsg` to WGS 84; false, with the reason.
    bool open(int epsg, std::string& error);
    // Easting, northing to longitude, latitude in degrees (RFC 7946's
    // order); false where the point cannot be reprojected.
    bool apply(double easting, double northing, double& longitude, double& latitude) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace svjob
