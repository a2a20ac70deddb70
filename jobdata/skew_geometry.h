// Plane geometry of a skew cross-section: the distance between two survey
// points, and where a point lies relative to the section line, worked out
// from three distances by the law of cosines.
//
// Both are in the header, so that the section tests made for every point
// of the database are compiled with them in place.
#pragma once

#include <cmath>
#include <optional>

// The foot of the perpendicular dropped from a point onto the section line.
struct SectionFoot {
    double fromLeft = 0.0;  // along the line from the left point, signed
    double fromLine = 0.0;  // distance from the line, never negative
};

// Below this, a coordinate difference (and a squared distance from the line)
// counts as nothing.
constexpr double GEOMETRY_EPSILON = 1e-06;
// The lowest squared distance from the line that is still rounding noise.
constexpr double LOWEST_SQUARED_OFFSET = -0.1;

// The distance between (x1, y1) and (x2, y2); exactly 0.0 when both
// coordinate differences are below GEOMETRY_EPSILON.
inline double pointDistance(double x1, double y1, double x2, double y2) {
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    if (std::fabs(dx) < GEOMETRY_EPSILON && std::fabs(dy) < GEOMETRY_EPSILON) return 0.0;
    return std::sqrt(dx * dx + dy * dy);
}

// The foot of a point given its distances to the section's ends, or nothing
// when the three distances cannot form a triangle. lineLength must not be 0.
inline std::optional<SectionFoot> projectOntoSection(double lineLength, double leftToPoint,
                                                     double pointToRight) {
    const double len = lineLength;
    const double p = leftToPoint;
    const double q = pointToRight;
    SectionFoot foot;
    foot.fromLeft = ((p * p - q * q) + len * len) / (2.0 * len);
    const double squared = p * p - foot.fromLeft * foot.fromLeft;
    if (squared < LOWEST_SQUARED_OFFSET) return std::nullopt;
    foot.fromLine = squared < GEOMETRY_EPSILON ? 0.0 : std::sqrt(squared);
    return foot;
}
