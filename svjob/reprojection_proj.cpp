// Reprojection through PROJ.
#include <proj.h>

#include <cmath>

#include "jobdata/job_crs.h"
#include "svjob/reprojection.h"

namespace svjob {
namespace {

// A context of its own, quiet: svjob tells what failed itself.
PJ_CONTEXT* quietContext() {
    PJ_CONTEXT* context = proj_context_create();
    if (context != nullptr) proj_log_level(context, PJ_LOG_NONE);
    return context;
}

// PROJ's own texts for an unknown code are "Unknown error (code 4096)".
std::string unknownCrs(int epsg) {
    return epsgName(epsg) + ": not a CRS PROJ knows";
}

}  // namespace

const char* reprojectionMissing() {
    return "";
}

bool describeCrs(int epsg, std::string& name, std::string& error) {
    PJ_CONTEXT* context = quietContext();
    PJ* crs = proj_create(context, epsgName(epsg).c_str());
    const bool known = crs != nullptr && proj_is_crs(crs);
    if (known) {
        const char* text = proj_get_name(crs);
        name = text != nullptr ? text : "";
    } else {
        error = unknownCrs(epsg);
    }
    if (crs != nullptr) proj_destroy(crs);
    proj_context_destroy(context);
    return known;
}

std::string crsWkt(int epsg) {
    PJ_CONTEXT* context = quietContext();
    PJ* crs = proj_create(context, epsgName(epsg).c_str());
    std::string wkt;
    if (crs != nullptr) {
        // WKT 1 as GDAL writes it: what every GeoPackage reader takes.
        const char* text = proj_as_wkt(context, crs, PJ_WKT1_GDAL, nullptr);
        if (text != nullptr) wkt = text;
        proj_destroy(crs);
    }
    proj_context_destroy(context);
    return wkt;
}

struct ToWgs84::State {
    PJ_CONTEXT* context = nullptr;
    PJ* transform = nullptr;
    ~State() {
        if (transform != nullptr) proj_destroy(transform);
        if (context != nullptr) proj_context_destroy(context);
    }
};

ToWgs84::ToWgs84() = default;
ToWgs84::~ToWgs84() = default;

bool ToWgs84::open(int epsg, std::string& error) {
    state_ = std::make_unique<State>();
    state_->context = quietContext();
    std::string name;
    if (!describeCrs(epsg, name, error)) return false;
    PJ* raw = proj_create_crs_to_crs(state_->context, epsgName(epsg).c_str(), "EPSG:4326", nullptr);
    if (raw == nullptr) {
        error = unknownCrs(epsg);
        return false;
    }
    // Easting, northing in and longitude, latitude out, whatever order the
    // two CRSs give their axes.
    state_->transform = proj_normalize_for_visualization(state_->context, raw);
    proj_destroy(raw);
    if (state_->transform == nullptr) {
        error = unknownCrs(epsg);
        return false;
    }
    return true;
}

bool ToWgs84::apply(double easting, double northing, double& longitude, double& latitude) const {
    if (!state_ || state_->transform == nullptr) return false;
    const PJ_COORD out =
        proj_trans(state_->transform, PJ_FWD, proj_coord(easting, northing, 0.0, 0.0));
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) return false;
    longitude = out.xy.x;
    latitude = out.xy.y;
    return true;
}

}  // namespace svjob
