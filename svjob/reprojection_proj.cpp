// Reprojection through PROJ, loaded when a command first needs it: linked
// in, PROJ's dozens of libraries would be loaded by every svjob command
// and cost each more time than reading the whole database.
#include <proj.h>

#include <cmath>

#include "jobdata/job_crs.h"
#include "svjob/loaded_library.h"
#include "svjob/reprojection.h"

namespace svjob {
namespace {

// The functions svjob calls, from the library the build found.
struct Proj {
    decltype(&proj_context_create) contextCreate = nullptr;
    decltype(&proj_context_destroy) contextDestroy = nullptr;
    decltype(&proj_log_level) logLevel = nullptr;
    decltype(&proj_create) create = nullptr;
    decltype(&proj_destroy) destroy = nullptr;
    decltype(&proj_is_crs) isCrs = nullptr;
    decltype(&proj_get_name) getName = nullptr;
    decltype(&proj_as_wkt) asWkt = nullptr;
    decltype(&proj_create_crs_to_crs) createCrsToCrs = nullptr;
    decltype(&proj_normalize_for_visualization) normalize = nullptr;
    decltype(&proj_trans) trans = nullptr;
    std::string error;  // why the library cannot be used, if it cannot
};

const Proj& proj() {
    static const Proj loaded = [] {
        Proj api;
        LoadedLibrary library(SVJOB_PROJ_LIBRARY, "PROJ");
        library.find("proj_context_create", api.contextCreate);
        library.find("proj_context_destroy", api.contextDestroy);
        library.find("proj_log_level", api.logLevel);
        library.find("proj_create", api.create);
        library.find("proj_destroy", api.destroy);
        library.find("proj_is_crs", api.isCrs);
        library.find("proj_get_name", api.getName);
        library.find("proj_as_wkt", api.asWkt);
        library.find("proj_create_crs_to_crs", api.createCrsToCrs);
        library.find("proj_normalize_for_visualization", api.normalize);
        library.find("proj_trans", api.trans);
        api.error = library.error();
        return api;
    }();
    return loaded;
}

// A context of its own, quiet: svjob tells what failed itself.
PJ_CONTEXT* quietContext() {
    PJ_CONTEXT* context = proj().contextCreate();
    if (context != nullptr) proj().logLevel(context, PJ_LOG_NONE);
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
    if (!proj().error.empty()) {
        error = proj().error;
        return false;
    }
    PJ_CONTEXT* context = quietContext();
    PJ* crs = proj().create(context, epsgName(epsg).c_str());
    const bool known = crs != nullptr && proj().isCrs(crs);
    if (known) {
        const char* text = proj().getName(crs);
        name = text != nullptr ? text : "";
    } else {
        error = unknownCrs(epsg);
    }
    if (crs != nullptr) proj().destroy(crs);
    proj().contextDestroy(context);
    return known;
}

std::string crsWkt(int epsg) {
    if (!proj().error.empty()) return {};
    PJ_CONTEXT* context = quietContext();
    PJ* crs = proj().create(context, epsgName(epsg).c_str());
    std::string wkt;
    if (crs != nullptr) {
        // WKT 1 as GDAL writes it: what every GeoPackage reader takes.
        const char* text = proj().asWkt(context, crs, PJ_WKT1_GDAL, nullptr);
        if (text != nullptr) wkt = text;
        proj().destroy(crs);
    }
    proj().contextDestroy(context);
    return wkt;
}

struct ToWgs84::State {
    PJ_CONTEXT* context = nullptr;
    PJ* transform = nullptr;
    ~State() {
        if (transform != nullptr) proj().destroy(transform);
        if (context != nullptr) proj().contextDestroy(context);
    }
};

ToWgs84::ToWgs84() = default;
ToWgs84::~ToWgs84() = default;

bool ToWgs84::open(int epsg, std::string& error) {
    std::string name;
    if (!describeCrs(epsg, name, error)) return false;
    state_ = std::make_unique<State>();
    state_->context = quietContext();
    PJ* raw = proj().createCrsToCrs(state_->context, epsgName(epsg).c_str(), "EPSG:4326", nullptr);
    if (raw == nullptr) {
        error = unknownCrs(epsg);
        return false;
    }
    // Easting, northing in and longitude, latitude out, whatever order the
    // two CRSs give their axes.
    state_->transform = proj().normalize(state_->context, raw);
    proj().destroy(raw);
    if (state_->transform == nullptr) {
        error = unknownCrs(epsg);
        return false;
    }
    return true;
}

bool ToWgs84::apply(double easting, double northing, double& longitude, double& latitude) const {
    if (!state_ || state_->transform == nullptr) return false;
    PJ_COORD in;
    in.v[0] = easting;
    in.v[1] = northing;
    in.v[2] = 0.0;
    in.v[3] = 0.0;
    const PJ_COORD out = proj().trans(state_->transform, PJ_FWD, in);
    if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) return false;
    longitude = out.xy.x;
    latitude = out.xy.y;
    return true;
}

}  // namespace svjob
