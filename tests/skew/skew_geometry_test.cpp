// The geometry of a skew section: distances with their degenerate rule, and
// the projection of a point by the law of cosines.
#include "jobdata/skew_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct DistanceCase {
    const char* name;
    double x1, y1, x2, y2;
    double expected;
};

TEST(PointDistance, CasesOfTheRule) {
    const DistanceCase cases[] = {
        {"three four five", 0, 0, 3, 4, 5.0},
        {"a point to itself", 7.5, -2.25, 7.5, -2.25, 0.0},
        {"both differences below the threshold", 0, 0, 0.0000009, 0.0000009, 0.0},
        {"a difference equal to the threshold", 0, 0, 0.000001, 0, 0.000001},
        {"a tiny difference still counts beside a large one", 0, 0, 0.0000009, 2,
         std::sqrt(0.0000009 * 0.0000009 + 4.0)},
        {"negative differences", 3, 4, 0, 0, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double d = pointDistance(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(d, c.expected);
        EXPECT_EQ(pointDistance(c.x2, c.y2, c.x1, c.y1), d);
    }
}

struct ProjectionCase {
    const char* name;
    double lineLength, leftToPoint, pointToRight;
    double fromLeft, fromLine;
};

TEST(ProjectOntoSection, CasesOfTheRule) {
    const double slightlyOff = std::sqrt(25.0 + 0.0009 * 0.0009);
    const ProjectionCase cases[] = {
        {"a right triangle", 10, 6, 8, 3.6, 4.8},
        {"the point (4, 3)", 10, 5, std::sqrt(45.0), 4.0, 3.0},
        {"the left point", 10, 0, 10, 0.0, 0.0},
        {"the right point", 10, 10, 0, 10.0, 0.0},
        {"behind the left point", 10, 2, 12, -2.0, 0.0},
        {"0.0009 off the middle lies on the line", 10, slightlyOff, slightlyOff, 5.0, 0.0},
        {"slightly more than p + L is noise", 10, 5, 15.001, -5.0015000500000, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto foot = projectOntoSection(c.lineLength, c.leftToPoint, c.pointToRight);
        ASSERT_TRUE(foot.has_value());
        EXPECT_NEAR(foot->fromLeft, c.fromLeft, 1e-9);
        EXPECT_NEAR(foot->fromLine, c.fromLine, 1e-9);
        if (c.fromLine == 0.0) {
            EXPECT_EQ(foot->fromLine, 0.0);
        }
    }
}

TEST(ProjectOntoSection, InconsistentDistancesGiveNoFoot) {
    // fromLeft 50, squared distance -2400.
    EXPECT_FALSE(projectOntoSection(1, 10, 1).has_value());
    // p = 0 and q^2 = 1.7: fromLeft -0.35, squared distance -0.1225.
    EXPECT_FALSE(projectOntoSection(1, 0, std::sqrt(1.7)).has_value());
    // q^2 = 1.6: fromLeft -0.3, squared distance -0.09, still rounding noise.
    EXPECT_TRUE(projectOntoSection(1, 0, std::sqrt(1.6)).has_value());
}

TEST(ProjectOntoSection, SquaredDistanceThreshold) {
    // A point whose squared distance from the line is just above 1e-06 is
    // off the line by its square root.
    const double l = 10.0;
    const double h = 0.0011;  // s = 1.21e-06
    const double p = std::sqrt(25.0 + h * h);
    const auto foot = projectOntoSection(l, p, p);
    ASSERT_TRUE(foot.has_value());
    EXPECT_NEAR(foot->fromLine, h, 1e-9);
}

}  // namespace
