// A build without PROJ: CRSs are kept and written, never reprojected.
#include "svjob/reprojection.h"

namespace svjob {

namespace {
constexpr const char* NO_PROJ = "this svjob is built without PROJ: it cannot reproject";
}

const char* reprojectionMissing() {
    return "Built without PROJ: --wgs84 is left out, and CRS codes are not checked.";
}

// Succeeds with an empty name for any code, since none can be checked here; `error` is left
// untouched.
bool describeCrs(int, std::string& name, std::string&) {
    name.clear();
    return true;
}

std::string crsWkt(int) {
    return {};
}

// Defined before the destructor, because std::unique_ptr cannot delete an incomplete type.
struct ToWgs84::State {};

ToWgs84::ToWgs84() = default;
ToWgs84::~ToWgs84() = default;

bool ToWgs84::open(int, std::string& error) {
    error = NO_PROJ;
    return false;
}

// The outputs are left as they were.
bool ToWgs84::apply(double, double, double&, double&) const {
    return false;
}

}  // namespace svjob
