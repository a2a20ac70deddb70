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
