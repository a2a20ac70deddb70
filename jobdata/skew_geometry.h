// Plane geometry of a skew cross-section: the distance between two survey
// points, and where a point lies relative to the section line, worked out
// from three distances by the law of cosines.
#pragma once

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
double pointDistance(double x1, double y1, double x2, double y2);

// The foot of a point given its distances to the section's ends, or nothing
// when the three distances cannot form a triangle. lineLength must not be 0.
std::optional<SectionFoot> projectOntoSection(double lineLength, double leftToPoint,
                                              double pointToRight);
