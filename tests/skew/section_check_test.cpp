// The decisions of the skew computation for one section, where the
// fixtures on a database cannot reach them.
#include "jobdata/section_check.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

SectionWork alongX(double length, double centreX, double centreY) {
    SectionWork work;
    work.leftX = 0, work.leftY = 0;
    work.rightX = length, work.rightY = 0;
    work.centreX = centreX, work.centreY = centreY;
    return work;
}

TEST(SectionCheck, CentreWithoutAPlaceTakesNoPoint) {
    // Its centre met inconsistent distances: no offset may be measured from
    // the unset marker, so the row takes nothing, not even its centre.
    const SectionRow row{100, 1, 2, 3, 5.0};
    SectionWork work = alongX(10, 5, 0);
    ASSERT_TRUE(isUnset(work.centreFromLeft));
    EXPECT_EQ(placePoint(row, work, 5, 0).outcome, TakeOutcome::NotTaken);
    work.centreFromLeft = 5.0;
    EXPECT_EQ(placePoint(row, work, 5, 0).outcome, TakeOutcome::Taken);
}

TEST(SectionCheck, CentreJustBeyondAnEndPassesButIsNotTakenByItsRow) {
    const SectionRow row{100, 1, 2, 3, 1.0};
    // 0.0005 beyond the right end: within the checks' tolerance, outside the
    // lens of the second pass, which has none.
    SectionWork work = alongX(10, 10.0005, 0);
    const SectionCheck check = checkSection(row, work);
    EXPECT_FALSE(check.fault);
    EXPECT_TRUE(check.notices.empty());
    EXPECT_NEAR(work.centreFromLeft, 10.0005, 1e-9);
    EXPECT_EQ(placePoint(row, work, 10.0005, 0).outcome, TakeOutcome::NotTaken);
    // 0.002 beyond: a fault.
    SectionWork far = alongX(10, 10.002, 0);
    const SectionCheck farCheck = checkSection(row, far);
    EXPECT_TRUE(farCheck.fault);
    ASSERT_EQ(farCheck.notices.size(), 1u);
    EXPECT_EQ(farCheck.notices[0].texts[1], "does not lie between 1 and 3");
}

TEST(SectionCheck, BandEdgeAndTolerance) {
    const SectionWork work = [] {
        SectionWork w = alongX(10, 5, 0);
        w.centreFromLeft = 5.0;
        return w;
    }();
    const SectionRow row{7.25, 1, 2, 3, 3.0};
    struct Case {
        double x, y;
        TakeOutcome outcome;
        float offset;
    };
    const Case cases[] = {
        {8, -1, TakeOutcome::Taken, 3.0f},    {5, 3.0009, TakeOutcome::Taken, 0.0f},
        {5, 3.002, TakeOutcome::NotTaken, 0}, {11, 0, TakeOutcome::NotTaken, 0},
        {0.1, 2, TakeOutcome::NotTaken, 0},   {0, 0, TakeOutcome::Taken, -5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const PointTake take = placePoint(row, work, c.x, c.y);
        EXPECT_EQ(take.outcome, c.outcome);
        if (c.outcome == TakeOutcome::Taken) {
            EXPECT_EQ(take.offset, c.offset);
            EXPECT_EQ(take.chainage, 7.25f);
        }
    }
}

TEST(SectionCheck, NoNumberInASectionOrAPointTakesNothing) {
    // A damaged record may carry a coordinate that is no number; comparisons
    // with it are all false, so a lens or band test written the other way
    // round would take every point of the database.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const auto placed = [](double length) {
        SectionWork w = alongX(length, 5, 0);
        w.centreFromLeft = 5.0;
        return w;
    };
    struct Case {
        const char* name;
        SectionWork work;
        double band, x, y;
    };
    SectionWork nanLeft = placed(10), infRight = placed(10), nanCentre = placed(10);
    nanLeft.leftX = nan;
    infRight.rightX = inf;
    nanCentre.centreFromLeft = nan;
    const Case cases[] = {
        {"left point no number", nanLeft, 3.0, 5, 0},
        {"right point infinite", infRight, 3.0, 5, 0},
        {"centre without a real place", nanCentre, 3.0, 5, 0},
        {"band width no number", placed(10), nan, 5, 0},
        {"the point no number", placed(10), 3.0, nan, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SectionRow row{100, 1, 2, 3, c.band};
        EXPECT_EQ(placePoint(row, c.work, c.x, c.y).outcome, TakeOutcome::NotTaken);
    }
    // The same section with real numbers takes the point.
    EXPECT_EQ(placePoint(SectionRow{100, 1, 2, 3, 3.0}, placed(10), 5, 0).outcome,
              TakeOutcome::Taken);
}

}  // namespace
