// The skew computation's decisions for one section, as pure functions: the
// checks of a section before any point is written, and whether a point
// lies on it (and where).
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "jobdata/skew_geometry.h"

// A coordinate not yet found in the database. Anything below UNSET_LIMIT
// counts as unset.
constexpr double UNSET_COORD = -1e15;
constexpr double UNSET_LIMIT = -1e10;
// Slack on the lengths and the band width, in the job's linear unit.
constexpr double SECTION_TOLERANCE = 0.001;

inline bool isUnset(double value) {
    return value < UNSET_LIMIT;
}

// One row of the skew table.
struct SectionRow {
    double chainage = 0.0;
    std::uint16_t left = 0;
    std::uint16_t centre = 0;
    std::uint16_t right = 0;
    double band = 0.0;
};

// The coordinates of a row's three points, found in the first pass, and
// the centre point's place along the line.
struct SectionWork {
    double leftX = UNSET_COORD;
    double leftY = UNSET_COORD;
    double centreX = UNSET_COORD;
    double centreY = UNSET_COORD;
    double rightX = UNSET_COORD;
    double rightY = UNSET_COORD;
    double centreFromLeft = UNSET_COORD;
};

// What the user is told: a box of width 40 at row 20, column 5 (its height
// follows from the number of texts), or a console notice.
struct SnapNotice {
    bool console = false;
    std::vector<std::string> texts;
    bool operator==(const SnapNotice&) const = default;
};

struct SectionCheck {
    std::vector<SnapNotice> notices;  // in the order they are shown
    bool fault = false;               // the run must not write anything
};

// Copies the record's coordinates into every point of the row it is.
void notePoint(const SectionRow& row, SectionWork& work, std::uint16_t pointNo, double x, double y);

// The boxes for the row's points that the first pass did not find (left,
// centre, right in turn).
std::vector<SnapNotice> missingPoints(const SectionRow& row, const SectionWork& work);

// Checks the section's length, where its centre lies, and its distance from
// the line; stores the centre's place along the line in the work, unless
// its distances are inconsistent (then it stays unset).
SectionCheck checkSection(const SectionRow& row, SectionWork& work);

enum class TakeOutcome { NotTaken, Inconsistent, Taken };

struct PointTake {
    TakeOutcome outcome = TakeOutcome::NotTaken;
    float chainage = 0.0f;
    float offset = 0.0f;  // along the line from the centre point's foot
};

// The chainage a point the section takes is written with.
inline float takenChainage(const SectionRow& row) {
    return roundToFloat(row.chainage);
}

// Whether the section takes the point (x, y): inside the lens of its two
// end points and within its band. A row whose centre has no place along the
// line takes nothing.
PointTake placePoint(const SectionRow& row, const SectionWork& work, double x, double y);

// placePoint with the row's line length (pointDistance of its end points)
// worked out beforehand; in the header, as it is made for every point of
// the database a section's box holds.
inline PointTake placePointOnLine(const SectionRow& row, const SectionWork& work, double lineLength,
                                  double x, double y) {
    PointTake take;
    // A centre whose distances were inconsistent (or whose coordinates are
    // no numbers) has no foot to measure offsets from: the row takes no
    // point at all.
    if (isUnset(work.centreFromLeft) || !std::isfinite(work.centreFromLeft)) return take;
    const double leftToPoint = pointDistance(work.leftX, work.leftY, x, y);
    const double pointToRight = pointDistance(x, y, work.rightX, work.rightY);
    // The lens between the end points; no tolerance here. Both tests are
    // written to hold only for real numbers: a coordinate that is no number
    // (a damaged record) must not put every point of the database on the
    // section.
    if (!(leftToPoint <= lineLength && pointToRight <= lineLength)) return take;
    const auto foot = projectOntoSection(lineLength, leftToPoint, pointToRight);
    if (!foot) {
        take.outcome = TakeOutcome::Inconsistent;
        return take;
    }
    if (!(foot->fromLine <= row.band + SECTION_TOLERANCE)) return take;
    take.outcome = TakeOutcome::Taken;
    take.offset = roundToFloat(foot->fromLeft - work.centreFromLeft);
    take.chainage = takenChainage(row);
    return take;
}
