// The plot's geometry and structure: round ticks, one scale with north up,
// one path per road, and a size that stays small for a full database.
#include "svjob/svg_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace {

TEST(SvgPlot, TicksAreRoundMultiplesWithinTheRange) {
    struct Case {
        double low, high;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        {0, 100, {0, 20, 40, 60, 80, 100}},
        {-7, 7, {-5, 0, 5}},
        {-5, 6.5, {-4, -2, 0, 2, 4, 6}},
        {500123.4, 500187.9, {500140, 500160, 500180}},
        {0.003, 0.071, {0.02, 0.04, 0.06}},
        {0.0001, 0.0006, {0.0001, 0.0002, 0.0003, 0.0004, 0.0005, 0.0006}},
        {3, 3, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> ticks = svjob::roundTicks(c.low, c.high, 6);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.low << ".." << c.high;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_NEAR(ticks[i], c.ticks[i], 1e-9 * std::max(1.0, std::fabs(c.ticks[i])));
        }
    }
}

TEST(SvgPlot, OneScaleForBothAxesAndNorthUp) {
    svjob::PlotInput input;
    input.points = {{1000, 2000, 1}, {1100, 2000, 1}, {1000, 2050, 2}};
    svjob::PlotFrame frame = svjob::plotFrame(input);
    const double east = frame.pixelX(1100) - frame.pixelX(1000);
    const double north = frame.pixelY(2000) - frame.pixelY(2050);
    EXPECT_GT(east, 0);
    EXPECT_GT(north, 0);  // a point further north is higher on the picture
    EXPECT_NEAR(east, 2 * north, 1e-9);
    // Every place inside the plot area, which is inside the picture.
    for (const svjob::PlotPoint& p : input.points) {
        EXPECT_GT(frame.pixelX(p.x), frame.plotLeft);
        EXPECT_LT(frame.pixelX(p.x), frame.plotRight);
        EXPECT_GT(frame.pixelY(p.y), frame.plotTop);
        EXPECT_LT(frame.pixelY(p.y), frame.plotBottom);
    }
    EXPECT_LT(frame.plotRight, frame.width);
    EXPECT_LT(frame.plotBottom, frame.height);

    // No points, or one place only: still a frame of a finite scale.
    for (const svjob::PlotInput& small :
         {svjob::PlotInput{}, svjob::PlotInput{"", {{5, 5, 0}}, {}}}) {
        svjob::PlotFrame f = svjob::plotFrame(small);
        EXPECT_TRUE(std::isfinite(f.scale) && f.scale > 0);
    }
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(SvgPlot, AFullDatabaseIsOnePathPerRoadAndAFewMegabytes) {
    svjob::PlotInput input;
    for (int i = 0; i < 65535; ++i) {
        input.points.push_back({500000.0 + (i % 256) * 1.37, 7000000.0 + (i / 256) * 2.11,
                                static_cast<std::int16_t>(i % 5)});
    }
    input.sections.push_back({120, 500000, 7000000, 500010, 7000000, 500020, 7000000, 1.5});
    const std::string svg = svjob::plotSvg(input);
    EXPECT_LT(svg.size(), 3u * 1024 * 1024);
    EXPECT_EQ(count(svg, "<path class=\"road\""), 5u);
    EXPECT_EQ(count(svg, "h0"), 65535u);
    for (int road = 0; road < 5; ++road) {
        EXPECT_EQ(count(svg, "road " + std::to_string(road) + " (13107)"), 1u) << road;
    }
    EXPECT_EQ(count(svg, ">120.000</text>"), 1u);
}

TEST(SvgPlot, ThePictureHoldsTheLegendOfManyRoads) {
    svjob::PlotInput input;
    for (int road = 0; road < 60; ++road)
        input.points.push_back({road * 1.0, 0.0, static_cast<std::int16_t>(road)});
    const svjob::PlotFrame frame = svjob::plotFrame(input);
    const std::string svg = svjob::plotSvg(input);
    // The last legend line lies inside the picture.
    const std::size_t last = svg.find(">road 59 (1)</text>");
    ASSERT_NE(last, std::string::npos);
    const std::size_t y = svg.rfind(" y=\"", last);
    EXPECT_LT(std::stod(svg.substr(y + 4)), frame.height);
}

TEST(SvgPlot, TextIsEscapedAndPointsWithoutAPlaceAreLeftOut) {
    svjob::PlotInput input;
    input.title = "a<b & \"c\"";
    input.points = {{1, 1, 0}, {std::nan(""), 1, 0}, {HUGE_VAL, 2, 0}};
    const std::string svg = svjob::plotSvg(input);
    EXPECT_NE(svg.find("a&lt;b &amp; &quot;c&quot;"), std::string::npos);
    EXPECT_EQ(count(svg, "h0"), 1u);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
}

}  // namespace

namespace {

svjob::PlotInput pointsAt(const std::vector<std::pair<double, double>>& places) {
    svjob::PlotInput input;
    for (const auto& [x, y] : places) input.points.push_back({x, y, 0});
    return input;
}

// Jobs of every shape: a long road east-west, one north-south a few
// centimetres wide in grid coordinates, a square, one place.
const std::vector<svjob::PlotInput>& jobsOfEveryShape() {
    static const std::vector<svjob::PlotInput> jobs = {
        pointsAt({{20, -8}, {80, 8}, {1200, 50}}),
        pointsAt({{512345.5, 6001234.5}, {512345.511, 6001234.611}}),
        pointsAt({{500000, 6000000}, {524000, 6000800}}),
        pointsAt({{-3.25, 7.5}, {12.75, 23.5}}),
        pointsAt({{0.0001, 0.0002}, {0.0003, 0.0002}}),
        pointsAt({{5, 5}}),
        // Long labels: ticks 0.005 apart would be closer than their width.
        pointsAt({{-512345.52, 10}, {-512345.48, 10}}),
    };
    return jobs;
}

TEST(SvgPlot, TickLabelsAreApartReadTheirValueAndLeaveRoomForTitleAndLegend) {
    for (const svjob::PlotInput& job : jobsOfEveryShape()) {
        const svjob::PlotFrame frame = svjob::plotFrame(job);
        const std::string where = "job at " + std::to_string(job.points[0].x);
        // Both sides long enough for tick labels, and each axis has ticks.
        EXPECT_GE(frame.plotRight - frame.plotLeft, 200) << where;
        EXPECT_GE(frame.plotBottom - frame.plotTop, 200) << where;
        for (const svjob::AxisTicks* axis : {&frame.xTicks, &frame.yTicks}) {
            ASSERT_FALSE(axis->values.empty()) << where;
            ASSERT_EQ(axis->labels.size(), axis->values.size()) << where;
            // Every label reads back as its tick, to far less than a step.
            const double step = axis->values.size() > 1 ? axis->values[1] - axis->values[0] : 1e-3;
            for (std::size_t i = 0; i < axis->values.size(); ++i) {
                EXPECT_NEAR(std::stod(axis->labels[i]), axis->values[i], step / 100)
                    << where << ": " << axis->labels[i];
            }
        }
        // Side by side below the x axis, no two labels touch.
        const svjob::AxisTicks& xs = frame.xTicks;
        for (std::size_t i = 1; i < xs.values.size(); ++i) {
            const double apart = frame.pixelX(xs.values[i]) - frame.pixelX(xs.values[i - 1]);
            const double halves =
                (svjob::labelWidth(xs.labels[i]) + svjob::labelWidth(xs.labels[i - 1])) / 2;
            EXPECT_GE(apart, halves + 10) << where << ": " << xs.labels[i];
        }
        // One above the other beside the y axis, a line and a gap apart.
        const svjob::AxisTicks& ys = frame.yTicks;
        for (std::size_t i = 1; i < ys.values.size(); ++i) {
            EXPECT_GE(frame.pixelY(ys.values[i - 1]) - frame.pixelY(ys.values[i]), 20) << where;
        }
        // The y labels end left of the axis and start right of the rotated
        // title (centred at x = 18, a line of 12 pixels); the legend starts
        // right of the last x label.
        for (const std::string& label : frame.yTicks.labels) {
            EXPECT_GE(frame.plotLeft - 10 - svjob::labelWidth(label), 26) << where << label;
        }
        const double lastEnd =
            frame.pixelX(xs.values.back()) + svjob::labelWidth(xs.labels.back()) / 2;
        EXPECT_GT(frame.legendLeft, lastEnd + 4) << where;
        EXPECT_GT(frame.width, frame.legendLeft + svjob::labelWidth("road 0 (2)")) << where;
    }
}

TEST(SvgPlot, ChainageLabelsThatWouldCoverEachOtherAreLeftOut) {
    // Sections half a unit apart on a road 1000 units long: less than a
    // pixel apart, so most labels would lie on top of others.
    svjob::PlotInput input;
    for (int i = 0; i <= 2000; ++i) {
        const double x = i * 0.5;
        input.sections.push_back({x, x, 10, x, 0, x, -10, 0.2});
    }
    const std::string svg = svjob::plotSvg(input);
    const std::regex label("<text x=\"([-0-9.]+)\" y=\"([-0-9.]+)\">([0-9.]+)</text>");
    struct Box {
        double left, right, top, bottom;
    };
    std::vector<Box> boxes;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), label);
         it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        boxes.push_back({x, x + svjob::labelWidth((*it)[3]), y - 12, y});
    }
    // Labels spread along the road, one about every label's width.
    EXPECT_GT(boxes.size(), 10u);
    EXPECT_LT(boxes.size(), 200u);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const bool overlap = boxes[i].left < boxes[j].right && boxes[j].left < boxes[i].right &&
                                 boxes[i].top < boxes[j].bottom && boxes[j].top < boxes[i].bottom;
            EXPECT_FALSE(overlap) << i << " and " << j;
        }
    }
    // The one section of a job is labelled.
    svjob::PlotInput one;
    one.sections.push_back({1250, 0, 10, 0, 0, 0, -10, 0.5});
    EXPECT_NE(svjob::plotSvg(one).find(">1250.000</text>"), std::string::npos);
}

}  // namespace
