// A picture of the job as SVG: north up, one scale for both axes, axes
// with round-number ticks, every point a dot coloured by its road with a
// legend of roads, and skew sections drawn left -> centre -> right with
// their band as a translucent strip and their chainage as a label. Pure:
// data in, text out.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace svjob {

struct PlotPoint {
    double x = 0.0;  // easting
    double y = 0.0;  // northing
    std::int16_t road = 0;
};

struct PlotSection {
    double chainage = 0.0;
    double leftX = 0.0, leftY = 0.0;
    double centreX = 0.0, centreY = 0.0;
    double rightX = 0.0, rightY = 0.0;
    double bandWidth = 0.0;  // the strip reaches this far from the left-right line
};

struct PlotInput {
    std::string title;
    std::vector<PlotPoint> points;
    std::vector<PlotSection> sections;
};

// The ticks of one axis: round values and their texts, which all have the
// decimals of the step between ticks.
struct AxisTicks {
    std::vector<double> values;
    std::vector<std::string> labels;
};

// Where the job's coordinates land on the picture, in pixels from its top
// left corner, and the ticks of its axes.
struct PlotFrame {
    double width = 0.0, height = 0.0;  // the whole picture
    double plotLeft = 0.0, plotTop = 0.0, plotRight = 0.0, plotBottom = 0.0;
    double minX = 0.0, maxY = 0.0;  // the job coordinates at (plotLeft, plotTop)
    double scale = 1.0;             // pixels per unit, the same for both axes
    double legendLeft = 0.0;        // right of the plot area and of its last tick label
    AxisTicks xTicks, yTicks;

    double pixelX(double x) const { return plotLeft + (x - minX) * scale; }
    double pixelY(double y) const { return plotTop + (maxY - y) * scale; }
};

// What the frame and the legend need of the points, gathered a point at a
// time: the extent of those drawn (both coordinates finite) and how many
// are drawn of each road, in road order.
class PlotPoints {
public:
    void add(const PlotPoint& p);
    bool drawn(const PlotPoint& p) const { return std::isfinite(p.x) && std::isfinite(p.y); }

    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    std::map<std::int16_t, std::size_t> drawnPerRoad;

private:
    std::size_t* lastCount_ = nullptr;  // of lastRoad_: points come in runs of a road
    std::int16_t lastRoad_ = 0;
};

// The frame that holds every point and section point with a margin; a job
// of one place or none gets a square of one unit around it. Neither side
// of the plot area is so short that its axis has no room for tick labels.
PlotFrame plotFrame(const PlotPoints& points, const std::vector<PlotSection>& sections);
PlotFrame plotFrame(const PlotInput& input);

// The picture written as its points come, into `svg`, which the caller may
// write out and empty between points: the start (title, axes, sections),
// then each point in turn, then the end (the other roads' dots, the
// legend). The dots of the first road in the legend go straight into
// `svg`; only those of the other roads are held until the end.
class PlotWriter {
public:
    PlotWriter(std::string& svg, const PlotPoints& points, const std::string& title,
               const std::vector<PlotSection>& sections);
    void point(const PlotPoint& p);
    void finish();

private:
    std::string& svg_;
    const PlotPoints& points_;
    PlotFrame frame_;
    std::map<std::int16_t, std::string> heldDots_;
};

// The round tick values in [low, high]: multiples of 1, 2 or 5 times a
// power of ten, about `wanted` of them.
std::vector<double> roundTicks(double low, double high, int wanted);

// The ticks of an axis from `low` to `high` drawn at `scale` pixels per
// unit: two or more where they fit, about 120 pixels apart, never so close
// that their labels touch.
// `horizontal` axes set their labels side by side (each as wide as its
// text), vertical ones one above the other.
AxisTicks axisTicks(double low, double high, double scale, bool horizontal);

// About how many pixels wide a text of the plot's 12-pixel labels is.
double labelWidth(const std::string& text);

// The colour of the n-th road of the legend ("#rrggbb").
std::string roadColour(std::size_t index);

std::string plotSvg(const PlotInput& input);

}  // namespace svjob
