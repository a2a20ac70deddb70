// Plane geometry of a skew cross-section (see skew_geometry.h).
#include "jobdata/skew_geometry.h"

#include <cmath>

// Turns coordinate pairs into lengths, and three lengths into a position along and away from a
// line, with no coordinates needed for the second step.
double pointDistance(double x1, double y1, double x2, double y2) {
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    if (std::fabs(dx) < GEOMETRY_EPSILON && std::fabs(dy) < GEOMETRY_EPSILON) return 0.0;
    return std::sqrt(dx * dx + dy * dy);
}

std::optional<SectionFoot> projectOntoSection(double lineLength, double leftToPoint,
                                              double pointToRight) {
    const double len = lineLength;
    const double p = leftToPoint;
    const double q = pointToRight;
    SectionFoot foot;
    // With len 10, p 6 and q 8 this is (36 - 64 + 100) / 20 = 3.6, and fromLine becomes sqrt(36 -
    // 12.96) = 4.8.
    foot.fromLeft = ((p * p - q * q) + len * len) / (2.0 * len);
    const double squared = p * p - foot.fromLeft * foot.fromLeft;
    if (squared < LOWEST_SQUARED_OFFSET) return std::nullopt;
    foot.fromLine = squared < GEOMETRY_EPSILON ? 0.0 : std::sqrt(squared);
    return foot;
}
