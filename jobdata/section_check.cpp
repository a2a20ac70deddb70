// The skew computation's decisions for one section (see section_check.h).
#include "jobdata/section_check.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "jobdata/pointdb.h"
#include "jobdata/skew_geometry.h"

namespace {

constexpr const char* CONTINUE_TEXT = "Hit a key to continue";

// A notice text formatted as printf does; point numbers print as %u.
__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    // fromLine may be as large as the database's coordinates allow.
    char text[400];
    // Text beyond 399 characters is cut, and the result still ends in a null. The longest double
    // prints about 316 characters with %f, so the distance notice fits.
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

SnapNotice box(std::vector<std::string> texts) {
    return SnapNotice{false, std::move(texts)};
}

}  // namespace

void notePoint(const SectionRow& row, SectionWork& work, std::uint16_t pointNo, double x,
               double y) {
    // Three separate tests, not a chain, because one point number may fill several places of the
    // row. If a number comes twice, the later record's coordinates replace the earlier ones.
    if (pointNo == row.left) {
        work.leftX = x;
        work.leftY = y;
    }
    if (pointNo == row.centre) {
        work.centreX = x;
        work.centreY = y;
    }
    if (pointNo == row.right) {
        work.rightX = x;
        work.rightY = y;
    }
}

std::vector<SnapNotice> missingPoints(const SectionRow& row, const SectionWork& work) {
    std::vector<SnapNotice> notices;
    const std::pair<double, std::uint16_t> points[] = {
        {work.leftX, row.left}, {work.centreX, row.centre}, {work.rightX, row.right}};
    // Testing x alone is enough, since notePoint sets x and y together. A number used in two
    // places is reported twice.
    for (const auto& [x, number] : points) {
        if (isUnset(x)) {
            notices.push_back(
                box({format("Point %u not in database", unsigned{number}), CONTINUE_TEXT}));
        }
    }
    return notices;
}

SectionCheck checkSection(const SectionRow& row, SectionWork& work) {
    SectionCheck check;
    const double lineLength = pointDistance(work.leftX, work.leftY, work.rightX, work.rightY);
    const double leftToCentre = pointDistance(work.leftX, work.leftY, work.centreX, work.centreY);
    const double centreToRight =
        pointDistance(work.centreX, work.centreY, work.rightX, work.rightY);
    // A length such as 0.0005 is reported here, yet the later checks still run so their notices
    // show too; only an exact zero ends the checks early.
    if (lineLength < SECTION_TOLERANCE) {
        check.notices.push_back(
            box({format("line %u to %u has zero length", unsigned{row.left}, unsigned{row.right}),
                 CONTINUE_TEXT}));
        check.fault = true;
    }
    // This bounds the centre to the lens of the end points, not to the line. With a line of 10,
    // distances 4 and 10.5 fail, while 6 and 6 pass and are left to the band test below: that
    // centre lies about 3.317 off the line, so a band of 3 faults.
    if (lineLength + SECTION_TOLERANCE < leftToCentre ||
        lineLength + SECTION_TOLERANCE < centreToRight) {
        check.notices.push_back(
            box({format("centre point %u", unsigned{row.centre}),
                 format("does not lie between %u and %u", unsigned{row.left}, unsigned{row.right}),
                 CONTINUE_TEXT}));
        check.fault = true;
    }
    if (lineLength == 0.0) return check;
    const auto foot = projectOntoSection(lineLength, leftToCentre, centreToRight);
    if (!foot) {
        // No fault is set here. In a fresh work centreFromLeft stays unset, which makes
        // placePointOnLine take no point for this row.
        check.notices.push_back(SnapNotice{true, {"\ninternal data error"}});
        return check;
    }
    if (row.band + SECTION_TOLERANCE < foot->fromLine) {
        check.notices.push_back(
            box({format("centre point %u lies %f from", unsigned{row.centre}, foot->fromLine),
                 format("line %u to %u", unsigned{row.left}, unsigned{row.right}), CONTINUE_TEXT}));
        check.fault = true;
    }
    // Stored even when a fault was noted above, so a set value does not mean the section passed;
    // callers must look at check.fault.
    work.centreFromLeft = foot->fromLeft;
    return check;
}

PointTake placePoint(const SectionRow& row, const SectionWork& work, double x, double y) {
    return placePointOnLine(row, work,
                            pointDistance(work.leftX, work.leftY, work.rightX, work.rightY), x, y);
}
