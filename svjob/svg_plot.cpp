// Drawing the job as SVG.
#include "svjob/svg_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "compiler/gcc_restrict.h"

namespace svjob {
namespace {

constexpr double PLOT_SIZE = 800.0;  // the longer side of the plot area
constexpr double MARGIN_LEFT = 90.0, MARGIN_TOP = 40.0, MARGIN_BOTTOM = 50.0;
constexpr double LEGEND_WIDTH = 170.0;
constexpr double PAD = 0.05;  // of the extent, around the job's places
constexpr double DOT_DIAMETER = 5.0;
constexpr double TICK_LENGTH = 6.0;
constexpr double LEGEND_TOP = 10.0, LEGEND_LINE = 20.0;  // below the plot area's top

std::string px(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string escapeXml(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

struct Extent {
    double minX = HUGE_VAL, maxX = -HUGE_VAL, minY = HUGE_VAL, maxY = -HUGE_VAL;
    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    bool empty() const { return minX > maxX; }
};

// The tick's text: as many decimals as the step needs, no more.
std::string tickText(double value, double step) {
    int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string result = text;
    if (result == "-0" || result.find_first_not_of("-0.") == std::string::npos) {
        result = result.substr(result.front() == '-' ? 1 : 0);
    }
    return result;
}

std::string chainageText(double chainage) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", chainage);
    return text;
}

void drawAxes(std::string& svg, const PlotFrame& frame) {
    svg += "<g class=\"axes\" stroke=\"#000000\" stroke-width=\"1\" fill=\"none\">\n";
    svg += "<path d=\"M" + px(frame.plotLeft) + " " + px(frame.plotTop) + "V" +
           px(frame.plotBottom) + "H" + px(frame.plotRight) + "\"/>\n";
    const double minX = frame.minX;
    const double maxX = minX + (frame.plotRight - frame.plotLeft) / frame.scale;
    const double maxY = frame.maxY;
    const double minY = maxY - (frame.plotBottom - frame.plotTop) / frame.scale;
    std::vector<double> xs = roundTicks(minX, maxX, 6);
    std::vector<double> ys = roundTicks(minY, maxY, 6);
    std::string ticks;
    GCC_RESTRICT_FALSE_POSITIVE_BEGIN
    for (double x : xs) {
        ticks += "M" + px(frame.pixelX(x)) + " " + px(frame.plotBottom) + "v" + px(TICK_LENGTH);
    }
    for (double y : ys) {
        ticks += "M" + px(frame.plotLeft) + " " + px(frame.pixelY(y)) + "h" + px(-TICK_LENGTH);
    }
    GCC_RESTRICT_FALSE_POSITIVE_END
    svg += "<path d=\"" + ticks + "\"/>\n</g>\n";
    svg +=
        "<g class=\"tick-labels\" font-family=\"sans-serif\" font-size=\"12\" "
        "fill=\"#000000\">\n";
    const double xStep = xs.size() > 1 ? xs[1] - xs[0] : 1.0;
    const double yStep = ys.size() > 1 ? ys[1] - ys[0] : 1.0;
    for (double x : xs) {
        svg += "<text x=\"" + px(frame.pixelX(x)) + "\" y=\"" + px(frame.plotBottom + 20) +
               "\" text-anchor=\"middle\">" + tickText(x, xStep) + "</text>\n";
    }
    for (double y : ys) {
        svg += "<text x=\"" + px(frame.plotLeft - 10) + "\" y=\"" + px(frame.pixelY(y) + 4) +
               "\" text-anchor=\"end\">" + tickText(y, yStep) + "</text>\n";
    }
    svg += "<text x=\"" + px((frame.plotLeft + frame.plotRight) / 2) + "\" y=\"" +
           px(frame.plotBottom + 42) + "\" text-anchor=\"middle\">x (easting)</text>\n";
    svg += "<text transform=\"translate(" + px(18) + " " +
           px((frame.plotTop + frame.plotBottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">y (northing)</text>\n";
    svg += "</g>\n";
}

void drawSections(std::string& svg, const PlotFrame& frame,
                  const std::vector<PlotSection>& sections) {
    if (sections.empty()) return;
    std::string bands, lines, labels;
    GCC_RESTRICT_FALSE_POSITIVE_BEGIN
    for (const PlotSection& s : sections) {
        const double dx = s.rightX - s.leftX, dy = s.rightY - s.leftY;
        const double length = std::hypot(dx, dy);
        if (s.bandWidth > 0 && length > 0) {
            // The strip: the left-right line moved the band width to either side.
            const double nx = -dy / length * s.bandWidth, ny = dx / length * s.bandWidth;
            bands += "M" + px(frame.pixelX(s.leftX + nx)) + " " + px(frame.pixelY(s.leftY + ny)) +
                     "L" + px(frame.pixelX(s.rightX + nx)) + " " + px(frame.pixelY(s.rightY + ny)) +
                     "L" + px(frame.pixelX(s.rightX - nx)) + " " + px(frame.pixelY(s.rightY - ny)) +
                     "L" + px(frame.pixelX(s.leftX - nx)) + " " + px(frame.pixelY(s.leftY - ny)) +
                     "Z";
        }
        lines += "M" + px(frame.pixelX(s.leftX)) + " " + px(frame.pixelY(s.leftY)) + "L" +
                 px(frame.pixelX(s.centreX)) + " " + px(frame.pixelY(s.centreY)) + "L" +
                 px(frame.pixelX(s.rightX)) + " " + px(frame.pixelY(s.rightY));
        labels += "<text x=\"" + px(frame.pixelX(s.leftX) + 6) + "\" y=\"" +
                  px(frame.pixelY(s.leftY) - 6) + "\">" + chainageText(s.chainage) + "</text>\n";
    }
    GCC_RESTRICT_FALSE_POSITIVE_END
    svg += "<g class=\"sections\">\n";
    if (!bands.empty()) {
        svg += "<path class=\"bands\" d=\"" + bands +
               "\" fill=\"#ff8c00\" fill-opacity=\"0.3\" stroke=\"none\"/>\n";
    }
    svg += "<path class=\"section-lines\" d=\"" + lines +
           "\" fill=\"none\" stroke=\"#202020\" stroke-width=\"1.5\" "
           "stroke-linejoin=\"round\"/>\n";
    svg +=
        "<g class=\"chainages\" font-family=\"sans-serif\" font-size=\"11\" "
        "fill=\"#202020\">\n" +
        labels + "</g>\n</g>\n";
}

}  // namespace

std::vector<double> roundTicks(double low, double high, int wanted) {
    std::vector<double> ticks;
    if (!(high > low) || wanted < 1) return ticks;
    const double rough = (high - low) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough) break;
    }
    // Whole multiples of the step, so that no tick drifts off its round value;
    // an end that is a multiple but for rounding (0.0006 / 0.0001) has its tick.
    constexpr double SLACK = 1e-9;
    const double first = std::ceil(low / step - SLACK), last = std::floor(high / step + SLACK);
    for (double k = first; k <= last; k += 1.0) ticks.push_back(k * step);
    return ticks;
}

std::string roadColour(std::size_t index) {
    static const char* const COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                          "#8c564b", "#e377c2", "#17becf", "#bcbd22",
                                          "#7f7f7f", "#ff7f0e", "#393b79", "#637939"};
    return COLOURS[index % (sizeof COLOURS / sizeof COLOURS[0])];
}

PlotFrame plotFrame(const PlotInput& input) {
    Extent extent;
    for (const PlotPoint& p : input.points) extent.add(p.x, p.y);
    for (const PlotSection& s : input.sections) {
        extent.add(s.leftX, s.leftY);
        extent.add(s.centreX, s.centreY);
        extent.add(s.rightX, s.rightY);
    }
    if (extent.empty()) extent.add(0.0, 0.0);
    double spanX = extent.maxX - extent.minX, spanY = extent.maxY - extent.minY;
    const double span = std::max(spanX, spanY);
    const double pad = span > 0 ? span * PAD : 0.5;
    const double minX = extent.minX - pad, maxX = extent.maxX + pad;
    const double minY = extent.minY - pad, maxY = extent.maxY + pad;
    spanX = maxX - minX;
    spanY = maxY - minY;

    PlotFrame frame;
    frame.scale = PLOT_SIZE / std::max(spanX, spanY);
    frame.plotLeft = MARGIN_LEFT;
    frame.plotTop = MARGIN_TOP;
    frame.plotRight = frame.plotLeft + spanX * frame.scale;
    frame.plotBottom = frame.plotTop + spanY * frame.scale;
    frame.minX = minX;
    frame.maxY = maxY;
    frame.width = std::ceil(frame.plotRight + LEGEND_WIDTH);
    // Tall enough for the legend's line per road too.
    std::set<std::int16_t> roads;
    for (const PlotPoint& p : input.points) roads.insert(p.road);
    const double legendBottom =
        frame.plotTop + LEGEND_TOP + LEGEND_LINE * static_cast<double>(roads.size() + 1);
    frame.height = std::ceil(std::max(frame.plotBottom + MARGIN_BOTTOM, legendBottom));
    return frame;
}

std::string plotSvg(const PlotInput& input) {
    const PlotFrame frame = plotFrame(input);
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + px(frame.width) + "\" height=\"" +
           px(frame.height) + "\" viewBox=\"0 0 " + px(frame.width) + " " + px(frame.height) +
           "\">\n";
    svg += "<title>" + escapeXml(input.title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + px(frame.plotLeft) +
           "\" y=\"24\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#000000\">" +
           escapeXml(input.title) + "</text>\n";
    drawAxes(svg, frame);
    drawSections(svg, frame, input.sections);

    // One path per road: each dot a zero-length line with round caps.
    std::map<std::int16_t, std::string> dotsOfRoad;
    std::map<std::int16_t, std::size_t> countOfRoad;
    for (const PlotPoint& p : input.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        GCC_RESTRICT_FALSE_POSITIVE_BEGIN
        dotsOfRoad[p.road] += "M" + px(frame.pixelX(p.x)) + " " + px(frame.pixelY(p.y)) + "h0";
        GCC_RESTRICT_FALSE_POSITIVE_END
        ++countOfRoad[p.road];
    }
    svg += "<g class=\"points\" fill=\"none\" stroke-linecap=\"round\" stroke-width=\"" +
           px(DOT_DIAMETER) + "\">\n";
    std::size_t index = 0;
    for (const auto& [road, dots] : dotsOfRoad) {
        svg += "<path class=\"road\" data-road=\"" + std::to_string(road) + "\" stroke=\"" +
               roadColour(index++) + "\" d=\"" + dots + "\"/>\n";
    }
    svg += "</g>\n";

    svg += "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#000000\">\n";
    const double legendX = frame.plotRight + 20;
    double legendY = frame.plotTop + LEGEND_TOP;
    svg += "<text x=\"" + px(legendX) + "\" y=\"" + px(legendY) + "\">Roads</text>\n";
    index = 0;
    for (const auto& [road, count] : countOfRoad) {
        legendY += LEGEND_LINE;
        svg += "<rect x=\"" + px(legendX) + "\" y=\"" + px(legendY - 9) +
               "\" width=\"10\" height=\"10\" fill=\"" + roadColour(index++) + "\"/>\n";
        svg += "<text x=\"" + px(legendX + 16) + "\" y=\"" + px(legendY) + "\">road " +
               std::to_string(road) + " (" + std::to_string(count) + ")</text>\n";
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace svjob
