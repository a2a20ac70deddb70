// The skew commands' row indexes against testing every row: the lens box
// holds every point a section can take, the rows by point number are the
// rows that name it, and whole runs of "Run Snap" and "Chainages from DB"
// on thousands of random jobs give the same records, marks, boxes and
// chainages as the plain walks over every row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "jobdata/section_check.h"
#include "jobdata/section_grid.h"
#include "jobdata/skew_geometry.h"
#include "skew/chainages_from_db.h"
#include "skew/point_number_index.h"
#include "skew/run_snap.h"
#include "skew/snap_run.h"
#include "tests/skew/naive_run_snap.h"
#include "tests/skew/skew_test_support.h"
#include "tests/support/memory_record_source.h"
#include "tests/support/scripted_io.h"
#include "tests/support/test_random.h"

namespace {

using kyt::testing::ScopedUi;
using skewtest::Row;
using testjob::PointSpec;

const double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

class Random : public testjob::TestRandom {
public:
    using TestRandom::TestRandom;
    // A scale for a job's coordinates: tiny, ordinary, map grid, huge.
    double scale() {
        static const double SCALES[] = {1e-5, 1, 100, 1e4, 1e9};
        return SCALES[pick(5)];
    }
    double origin(double scale) {
        return chance(0.5) ? 0 : std::floor(uniform(-1e6, 1e6)) * (chance(0.3) ? scale : 1);
    }
};

// A point near the lens of the section from (lx, ly) to (rx, ry): on its
// rim, just inside or outside it, on the line, at the edge of the band
// `band` from the line, or anywhere near.
void nearLens(Random& random, double lx, double ly, double rx, double ry, double band, double& x,
              double& y) {
    const double length = std::hypot(rx - lx, ry - ly);
    const double angle = random.uniform(0, 2 * M_PI);
    const bool fromLeft = random.chance(0.5);
    const double cx = fromLeft ? lx : rx;
    const double cy = fromLeft ? ly : ry;
    switch (random.pick(6)) {
        case 5: {  // the band's edge, either side, its foot anywhere along the line
            const double t = random.uniform(-0.01, 1.01);
            // Just inside or outside, by a millionth of the band or by as much
            // as rounding can move the distance on a long section.
            const double edge = band + SECTION_TOLERANCE;
            const double by = random.chance(0.5) ? 1e-6 * edge : 4e-7 * length;
            const double off = (random.chance(0.5) ? 1 : -1) * (edge + random.uniform(-1, 1) * by);
            x = lx + t * (rx - lx) - off * (ry - ly) / length;
            y = ly + t * (ry - ly) + off * (rx - lx) / length;
            for (int k = random.pick(4); k > 0; --k) {
                x = std::nextafter(x, random.chance(0.5) ? INF : -INF);
                y = std::nextafter(y, random.chance(0.5) ? INF : -INF);
            }
            break;
        }
        case 4: {  // a hair's breadth from an end point, where the other disc's rim passes
            const double hair = 1e-12 * (std::fabs(cx) + std::fabs(cy) + length);
            x = cx + random.uniform(-1, 1) * hair;
            y = cy + random.uniform(-1, 1) * hair;
            for (int k = random.pick(3); k > 0; --k) {
                x = std::nextafter(x, random.chance(0.5) ? INF : -INF);
            }
            break;
        }
        case 0: {  // the rim of one disc
            const double r = length * (1 + random.uniform(-1e-15, 1e-15));
            x = cx + r * std::cos(angle);
            y = cy + r * std::sin(angle);
            break;
        }
        case 1: {  // on the line or its extension
            const double t = random.uniform(-0.2, 1.2);
            x = lx + t * (rx - lx);
            y = ly + t * (ry - ly);
            break;
        }
        case 2:
            x = std::nextafter(cx + length * std::cos(angle), random.chance(0.5) ? INF : -INF);
            y = std::nextafter(cy + length * std::sin(angle), random.chance(0.5) ? INF : -INF);
            break;
        default:
            x = lx + random.uniform(-1.5, 2.5) * (rx - lx) + random.uniform(-1, 1) * length;
            y = ly + random.uniform(-1.5, 2.5) * (ry - ly) + random.uniform(-1, 1) * length;
            break;
    }
}

// A section work whose checks have passed: end points, and the centre's
// foot somewhere along the line.
SectionWork randomWork(Random& random, double scale) {
    SectionWork work;
    const double ox = random.origin(scale);
    const double oy = random.origin(scale);
    // Sections of length near 0 now and then; others long enough to pass
    // the checks, also where the coordinates are tiny.
    const double length = random.chance(0.1) ? random.uniform(0, 2e-3) * scale
                                             : std::max(random.uniform(0.001, 50) * scale,
                                                        random.uniform(0.0011, 0.01));
    const double angle = random.chance(0.2) ? random.pick(4) * M_PI / 2 : random.uniform(0, 7);
    work.leftX = ox;
    work.leftY = oy;
    work.rightX = ox + length * std::cos(angle);
    work.rightY = oy + length * std::sin(angle);
    work.centreX = (work.leftX + work.rightX) / 2;
    work.centreY = (work.leftY + work.rightY) / 2;
    work.centreFromLeft = length / 2;
    return work;
}

// A band width a surveyor may give: none, a hair's, a fraction of the
// section's length or more than it.
double usualBand(Random& random, const SectionWork& work) {
    const double length = std::hypot(work.rightX - work.leftX, work.rightY - work.leftY);
    switch (random.pick(5)) {
        case 0:
            return 0;
        case 1:
            return random.uniform(0, 1e-3);
        case 2:
            return random.uniform(0, 0.3) * length;
        case 3:
            return random.uniform(0.5, 2) * length;
        default:
            return random.uniform(0, 60);
    }
}

// Any band width: also huge, negative or no number.
double bandOf(Random& random, const SectionWork& work) {
    switch (random.pick(8)) {
        case 0:
            return 1e300;
        case 1:
            return -random.uniform(0, 1e-3);
        case 2:
            return random.chance(0.5) ? NAN_VALUE : INF;
        default:
            return usualBand(random, work);
    }
}

TEST(LensBox, HoldsEveryPointASectionTakes) {
    Random random(7);
    int taken = 0;
    for (int i = 0; i < testjob::randomCases(200000); ++i) {
        const SectionWork work = randomWork(random, random.scale());
        const double band = bandOf(random, work);
        const SectionRow row{100, 1, 2, 3, band};
        const LensBox box = lensBox(row, work);
        ASSERT_TRUE(box.bounded);
        for (int k = 0; k < 8; ++k) {
            double x = 0;
            double y = 0;
            nearLens(random, work.leftX, work.leftY, work.rightX, work.rightY, band, x, y);
            if (placePoint(row, work, x, y).outcome == TakeOutcome::NotTaken) continue;
            ++taken;
            ASSERT_TRUE(box.holds(x, y))
                << std::hexfloat << "section (" << work.leftX << ", " << work.leftY << ") to ("
                << work.rightX << ", " << work.rightY << "), point (" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(taken, testjob::randomCases(200000));
}

TEST(LensBox, RowsWithoutAFiniteBoxAreNotBounded) {
    SectionWork noNumber;
    noNumber.leftX = 0, noNumber.leftY = 0, noNumber.rightX = NAN_VALUE, noNumber.rightY = 0;
    noNumber.centreFromLeft = 1;
    SectionWork huge;
    huge.leftX = -1e300, huge.leftY = 0, huge.rightX = 1e300, huge.rightY = 0;
    huge.centreFromLeft = 0;
    SectionWork unplaced;  // the centre's foot was never found: takes nothing
    unplaced.leftX = 0, unplaced.leftY = 0, unplaced.rightX = 10, unplaced.rightY = 0;
    const SectionRow row{100, 1, 2, 3, 1.0};
    EXPECT_FALSE(lensBox(row, noNumber).bounded);
    EXPECT_FALSE(lensBox(row, huge).bounded);
    EXPECT_TRUE(lensBox(row, unplaced).empty);
}

// The grid visits, in row order, exactly the rows whose box holds the point
// plus the rows it keeps for every point.
TEST(SectionGrid, VisitsTheRowsThatMayTakeAPointInRowOrder) {
    Random random(11);
    for (int job = 0; job < testjob::randomCases(300); ++job) {
        const double scale = random.scale();
        std::vector<LensBox> boxes;
        const int rows = random.pick(200);
        for (int row = 0; row < rows; ++row) {
            SectionWork work = randomWork(random, scale);
            if (random.chance(0.03)) work.rightX = random.chance(0.5) ? INF : 1e200;
            if (random.chance(0.03)) work.centreFromLeft = UNSET_COORD;
            if (random.chance(0.02)) work.rightX = work.leftX + 1e6 * scale;  // wide
            boxes.push_back(lensBox(SectionRow{100, 1, 2, 3, random.uniform(0, 60)}, work));
        }
        const SectionGrid grid(boxes);
        for (int k = 0; k < 200; ++k) {
            double x = random.uniform(-1e6, 1e6);
            double y = random.uniform(-1e6, 1e6);
            if (rows > 0 && random.chance(0.8)) {
                const LensBox& box = boxes[static_cast<std::size_t>(random.pick(rows))];
                if (box.bounded) {
                    x = random.chance(0.2) ? box.minX : random.uniform(box.minX, box.maxX);
                    y = random.chance(0.2) ? box.maxY : random.uniform(box.minY, box.maxY);
                }
            }
            if (random.chance(0.01)) x = NAN_VALUE;
            std::vector<std::uint32_t> visited;
            grid.forEachCandidate(x, y, [&](std::uint32_t row) { visited.push_back(row); });
            std::vector<std::uint32_t> expected;
            for (std::uint32_t row = 0; row < boxes.size(); ++row) {
                const LensBox& box = boxes[row];
                const bool pointKnown = std::isfinite(x) && std::isfinite(y);
                if (pointKnown && (box.empty || (box.bounded && !box.holds(x, y)))) continue;
                expected.push_back(row);
            }
            // Rows the grid keeps for every point may come on top, in order.
            std::vector<std::uint32_t> held;
            for (const std::uint32_t row : visited) {
                ASSERT_TRUE(held.empty() || held.back() < row) << "rows out of order";
                const LensBox& box = boxes[row];
                if (!box.bounded || box.holds(x, y) || !std::isfinite(x)) held.push_back(row);
            }
            ASSERT_EQ(held, expected) << "job " << job << " point " << x << ", " << y;
        }
    }
}

TEST(PointNumberIndex, ListsEachRowOnceUnderEveryNumberItNames) {
    const std::vector<SectionRow> rows = {
        {0, 5, 6, 7, 1}, {0, 7, 7, 9, 1}, {0, 6, 5, 5, 1}, {0, 0, 65535, 0, 1}};
    const PointNumberIndex all(rows, SectionPoints::All);
    const PointNumberIndex centres(rows, SectionPoints::CentreOnly);
    const auto list = [](std::span<const std::uint32_t> span) {
        return std::vector<std::uint32_t>(span.begin(), span.end());
    };
    EXPECT_EQ(list(all.rowsNaming(5)), (std::vector<std::uint32_t>{0, 2}));
    EXPECT_EQ(list(all.rowsNaming(7)), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(list(all.rowsNaming(0)), (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(list(all.rowsNaming(65535)), (std::vector<std::uint32_t>{3}));
    EXPECT_TRUE(all.rowsNaming(8).empty());
    EXPECT_EQ(list(centres.rowsNaming(5)), (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(centres.rowsNaming(7).size() == 1 && centres.rowsNaming(9).empty());
}

TEST(PointNumberIndex, NumbersAboveTheHighestNamedFindNoRow) {
    const std::vector<SectionRow> rows = {{0, 5, 6, 9, 1}, {0, 2, 3, 4, 1}};
    const PointNumberIndex all(rows, SectionPoints::All);
    const PointNumberIndex centres(rows, SectionPoints::CentreOnly);
    const PointNumberIndex none({}, SectionPoints::All);
    EXPECT_EQ(all.rowsNaming(9).size(), 1U);
    EXPECT_EQ(centres.rowsNaming(6).size(), 1U);
    for (const std::uint16_t number : {7, 9, 10, 65534, 65535}) {
        EXPECT_TRUE(centres.rowsNaming(number).empty()) << number;
    }
    for (const std::uint16_t number : {10, 11, 65535}) {
        EXPECT_TRUE(all.rowsNaming(number).empty()) << number;
    }
    for (const std::uint16_t number : {0, 1, 65535}) {
        EXPECT_TRUE(none.rowsNaming(number).empty()) << number;
    }
}

// A random job: sections whose checks mostly pass, their points, points
// near them and elsewhere, duplicate point numbers, rows that share points.
struct Job {
    std::vector<Row> rows;
    std::vector<PointSpec> points;
};

Job randomJob(Random& random) {
    Job job;
    // A messy job shares, repeats and misses point numbers, so that its
    // checks mostly fail; the others mostly get to the second pass.
    const bool messy = random.chance(0.3);
    const double mess = messy ? 1 : 0;
    const double scale = random.scale();
    // Some jobs have bands of no width, a hair's, or wider than the section,
    // with every centre point on its line.
    const bool edgeBands = random.chance(0.2);
    const int sections = random.pick(30);
    std::vector<SectionWork> works;
    for (int s = 0; s < sections; ++s) {
        SectionWork work = randomWork(random, scale);
        if (!messy && std::hypot(work.rightX - work.leftX, work.rightY - work.leftY) < 0.0011) {
            work.rightX = work.leftX + 0.0011;
        }
        works.push_back(work);
        auto number = [&](int k) {
            // Now and then a point of an earlier row, or one of no record.
            if (s > 0 && random.chance(0.05 * mess)) {
                return static_cast<std::uint16_t>(3 * random.pick(s) + k);
            }
            if (random.chance(0.01 * mess))
                return static_cast<std::uint16_t>(60000 + random.pick(10));
            return static_cast<std::uint16_t>(3 * s + k);
        };
        const double length = std::hypot(work.rightX - work.leftX, work.rightY - work.leftY);
        const double band = edgeBands             ? usualBand(random, work)
                            : random.chance(0.05) ? (random.chance(0.5) ? NAN_VALUE : 1e300)
                                                  : random.uniform(0, length);
        job.rows.push_back({random.uniform(0, 1e4), number(0), number(1), number(2), band});
        const double offsetFromLine =
            edgeBands || random.chance(0.95) ? 0 : random.uniform(0, length / 8);
        job.points.push_back({static_cast<std::uint16_t>(3 * s), work.leftX, work.leftY, 1, 0, 0});
        job.points.push_back({static_cast<std::uint16_t>(3 * s + 1), work.centreX,
                              work.centreY + offsetFromLine, 1, 0, 0});
        job.points.push_back(
            {static_cast<std::uint16_t>(3 * s + 2), work.rightX, work.rightY, 1, 0, 0});
    }
    const int others = random.pick(120);
    for (int k = 0; k < others; ++k) {
        PointSpec point;
        point.pointNo = static_cast<std::uint16_t>(
            random.chance(0.1 * mess) ? random.pick(3 * sections + 1) : 1000 + k);
        point.roadNo = static_cast<std::int16_t>(random.pick(3));
        if (!works.empty() && random.chance(0.85)) {
            const auto section = static_cast<std::size_t>(random.pick(sections));
            const SectionWork& work = works[section];
            nearLens(random, work.leftX, work.leftY, work.rightX, work.rightY,
                     job.rows[section].band, point.x, point.y);
        } else {
            point.x = random.uniform(-1e6, 1e6);
            point.y = random.uniform(-1e6, 1e6);
        }
        if (random.chance(0.01)) point.x = random.chance(0.5) ? NAN_VALUE : INF;
        job.points.push_back(point);
    }
    // Shuffled, so that a number held twice is sometimes met late.
    std::shuffle(job.points.begin(), job.points.end(), std::mt19937_64(random.bits()));
    return job;
}

std::string bytesOf(const std::vector<PointRecord>& records) {
    return testjob::pointDbBytes(records);
}

class IndexedCommandTest : public skewtest::SkewCommandTest {};

TEST_F(IndexedCommandTest, RunSnapGivesWhatTestingEveryRowGives) {
    Random random(2026);
    int complete = 0;
    for (int n = 0; n < testjob::randomCases(3000); ++n) {
        const Job job = randomJob(random);
        setRows(job.rows);
        const std::vector<PointRecord> records = testjob::makePoints(job.points);
        const RoadNo road = random.chance(0.3) ? static_cast<RoadNo>(random.pick(5)) : KEEP_ROADS;
        const int failAt =
            random.chance(0.05) ? random.pick(static_cast<int>(2 * records.size() + 2)) + 1 : 0;

        const std::int32_t startRow = skewTable.curRow = random.pick(3);
        testjob::MemoryRecordSource naiveDb(records, failAt);
        ScopedUi naiveTerm;
        const SnapEnd naiveEnd = reference::NaiveSnapRun(naiveDb, road).run();
        const std::string naiveOutput = naiveTerm.output();
        const std::int32_t naiveRow = skewTable.curRow;

        skewTable.curRow = startRow;
        testjob::MemoryRecordSource db(records, failAt);
        ScopedUi term;
        const SnapEnd end = snapSections(db, road);
        ASSERT_EQ(end, naiveEnd) << "job " << n;
        ASSERT_EQ(term.output(), naiveOutput) << "job " << n;
        ASSERT_EQ(bytesOf(db.records_), bytesOf(naiveDb.records_)) << "job " << n;
        ASSERT_EQ(db.rewrites_, naiveDb.rewrites_) << "job " << n;
        ASSERT_EQ(skewTable.curRow, naiveRow) << "job " << n;
        complete += end == SnapEnd::Complete && db.rewrites_ > 0 ? 1 : 0;
    }
    // Most jobs get to the second pass and write points.
    EXPECT_GT(complete, testjob::randomCases(1500)) << complete;
}

// The pass stops before the read attempt whose stop check is stopAtCheck
// (1 = the first); 0 never.
int stopAtCheck = 0;
int stopChecks = 0;
bool stopAtChosenCheck() {
    return ++stopChecks == stopAtCheck;
}

// A database that another program changes between the two passes: some
// points move (by a hair, onto another point, to no number), a record is
// added or the last one is gone.
class ChangedBetweenPasses : public testjob::MemoryRecordSource {
public:
    ChangedBetweenPasses(std::vector<PointRecord> records, int failAt,
                         std::vector<PointRecord> second)
        : MemoryRecordSource(std::move(records), failAt), second_(std::move(second)) {}
    void rewind() override {
        MemoryRecordSource::rewind();
        if (++rewinds_ == 1) records_ = second_;
    }

private:
    std::vector<PointRecord> second_;
    int rewinds_ = 0;
};

std::vector<PointRecord> changedRecords(Random& random, std::vector<PointRecord> records) {
    if (records.empty() || !random.chance(0.3)) return records;
    const auto any = [&] {
        return static_cast<std::size_t>(random.pick(static_cast<int>(records.size())));
    };
    for (int k = random.pick(4); k >= 0; --k) {
        PointRecord& record = records[any()];
        switch (random.pick(5)) {
            case 0:
                record.setX(std::nextafter(record.x(), INF));
                break;
            case 1: {
                const PointRecord& other = records[any()];
                record.setX(other.x());
                record.setY(other.y());
                break;
            }
            case 2:
                record.setY(NAN_VALUE);
                break;
            case 3:
                records.push_back(records[any()]);
                break;
            default:
                records.pop_back();
                if (records.empty()) return records;
                break;
        }
    }
    return records;
}

// The placements worked out in parts before the second pass (one record a
// part, or all in one) give what the plain walk gives, also where the
// database changed between the passes, where a read fails and where the
// command is stopped.
TEST_F(IndexedCommandTest, RunSnapInPartsGivesWhatTestingEveryRowGives) {
    Random random(4711);
    int inconsistent = 0;
    int severalRows = 0;
    int changed = 0;
    for (int n = 0; n < testjob::randomCases(3000); ++n) {
        const Job job = randomJob(random);
        setRows(job.rows);
        const std::vector<PointRecord> records = testjob::makePoints(job.points);
        const std::vector<PointRecord> second = changedRecords(random, records);
        changed += bytesOf(second) != bytesOf(records) ? 1 : 0;
        const RoadNo road = random.chance(0.3) ? static_cast<RoadNo>(random.pick(5)) : KEEP_ROADS;
        const int failAt =
            random.chance(0.05) ? random.pick(static_cast<int>(2 * records.size() + 2)) + 1 : 0;
        stopAtCheck =
            random.chance(0.1) ? random.pick(static_cast<int>(2 * records.size() + 2)) + 1 : 0;
        const SnapRunSettings settings{stopAtChosenCheck,
                                       random.chance(0.5) ? 1u : SNAP_TESTS_PER_PART};
        const std::int32_t startRow = random.pick(3);

        skewTable.curRow = startRow;
        stopChecks = 0;
        ChangedBetweenPasses naiveDb(records, failAt, second);
        ScopedUi naiveTerm;
        const SnapEnd naiveEnd = reference::NaiveSnapRun(naiveDb, road, settings).run();
        const std::string naiveOutput = naiveTerm.output();
        const std::int32_t naiveRow = skewTable.curRow;

        skewTable.curRow = startRow;
        stopChecks = 0;
        ChangedBetweenPasses db(records, failAt, second);
        ScopedUi term;
        SnapRun run(db, road, settings);
        const SnapEnd end = run.run();
        ASSERT_EQ(end, naiveEnd) << "job " << n;
        ASSERT_EQ(term.output(), naiveOutput) << "job " << n;
        ASSERT_EQ(bytesOf(db.records_), bytesOf(naiveDb.records_)) << "job " << n;
        ASSERT_EQ(db.rewrites_, naiveDb.rewrites_) << "job " << n;
        ASSERT_EQ(db.writeBacks_, naiveDb.writeBacks_) << "job " << n;
        ASSERT_EQ(skewTable.curRow, naiveRow) << "job " << n;
        inconsistent += naiveOutput.find("internal data error") != std::string::npos ? 1 : 0;
        // A record written by more than one row.
        severalRows += db.rewrites_ > run.counts().points ? 1 : 0;
    }
    stopAtCheck = 0;
    // Sections that find a point's distances inconsistent, points on more
    // than one section, and databases changed between the passes are among
    // the jobs.
    EXPECT_GT(inconsistent, 0);
    EXPECT_GT(severalRows, 0);
    EXPECT_GT(changed, testjob::randomCases(300));
}

// A large database placed before up to some record and not after (the
// run keeps the coordinates of the first records only), run again in parts
// and in one: the plain walk's records, marks and rows.
TEST_F(IndexedCommandTest, RunSnapAgainInPartsGivesWhatTestingEveryRowGives) {
    Random random(77);
    for (const std::size_t placedUpTo : {std::size_t{0}, std::size_t{1500}, std::size_t{6000}}) {
        std::vector<Row> rows;
        std::vector<PointSpec> points;
        for (int s = 0; s < 50; ++s) {
            const double x = 20.0 * s;
            const auto first = static_cast<std::uint16_t>(3 * s + 1);
            rows.push_back({1000.0 + x, first, static_cast<std::uint16_t>(first + 1),
                            static_cast<std::uint16_t>(first + 2), 1.0});
            points.push_back({first, x, -15.0, 1, 0, 0});
            points.push_back({static_cast<std::uint16_t>(first + 1), x, 0.0, 1, 0, 0});
            points.push_back({static_cast<std::uint16_t>(first + 2), x, 15.0, 1, 0, 0});
        }
        while (points.size() < 6000) {
            const int s = random.pick(50);
            PointSpec point;
            point.pointNo = static_cast<std::uint16_t>(1000 + points.size());
            point.x = 20.0 * s + random.uniform(-0.9, 0.9);
            point.y = random.uniform(-14, 14);
            if (points.size() < placedUpTo) point.chainage = static_cast<float>(1000.0 + 20.0 * s);
            points.push_back(point);
        }
        const std::vector<PointRecord> records = testjob::makePoints(points);
        setRows(rows);
        for (const std::size_t perPart : {std::size_t{1}, SNAP_TESTS_PER_PART}) {
            skewTable.curRow = 0;
            testjob::MemoryRecordSource naiveDb(records);
            ScopedUi naiveTerm;
            ASSERT_EQ(reference::NaiveSnapRun(naiveDb, KEEP_ROADS).run(), SnapEnd::Complete);
            const std::int32_t naiveRow = skewTable.curRow;

            skewTable.curRow = 0;
            testjob::MemoryRecordSource db(records);
            ScopedUi term;
            ASSERT_EQ(SnapRun(db, KEEP_ROADS, {kyt::commandStopRequested, perPart}).run(),
                      SnapEnd::Complete);
            ASSERT_EQ(term.output(), naiveTerm.output()) << placedUpTo << " " << perPart;
            ASSERT_EQ(bytesOf(db.records_), bytesOf(naiveDb.records_))
                << placedUpTo << " " << perPart;
            ASSERT_EQ(db.rewrites_, naiveDb.rewrites_);
            ASSERT_EQ(skewTable.curRow, naiveRow);
        }
    }
}

TEST_F(IndexedCommandTest, ChainagesFromDbGivesWhatTestingEveryRowGives) {
    Random random(99);
    for (int n = 0; n < testjob::randomCases(500); ++n) {
        const Job job = randomJob(random);
        std::vector<PointSpec> points = job.points;
        for (PointSpec& point : points) point.chainage = static_cast<float>(random.uniform(0, 1e4));
        const std::vector<PointRecord> records = writeDb(points);

        setRows(job.rows);
        reference::takeChainages(records);
        std::vector<double> expected;
        for (std::int16_t row = 0; row < static_cast<std::int16_t>(job.rows.size()); ++row) {
            expected.push_back(chainageAt(row));
        }
        const std::int32_t expectedRow = skewTable.curRow;

        setRows(job.rows);
        ScopedUi term;
        chainagesFromDb();
        for (std::int16_t row = 0; row < static_cast<std::int16_t>(job.rows.size()); ++row) {
            ASSERT_EQ(chainageAt(row), expected[static_cast<std::size_t>(row)])
                << "job " << n << " row " << row;
        }
        ASSERT_EQ(skewTable.curRow, expectedRow) << "job " << n;
    }
}

}  // namespace
