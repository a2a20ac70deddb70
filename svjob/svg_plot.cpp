// Drawing the job as SVG.
#include "svjob/svg_plot.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "compiler/gcc_restrict.h"
#include "svjob/number_text.h"
#include "svjob/xml_text.h"

namespace svjob {
namespace {

constexpr double PLOT_SIZE = 800.0;      // the longer side of the plot area
constexpr double MIN_PLOT_SIDE = 240.0;  // the shorter side: room for two tick labels
constexpr double MARGIN_LEFT = 90.0, MARGIN_TOP = 40.0, MARGIN_BOTTOM = 50.0;
constexpr double PAD = 0.05;  // of the extent, around the job's places
constexpr double DOT_DIAMETER = 5.0;
constexpr double TICK_LENGTH = 6.0;
// Pixels between ticks: about this where the labels allow, never less
// than the least.
constexpr double TICK_SPACING = 120.0, MIN_TICK_SPACING = 20.0;
// The 12-pixel labels: a digit of the widest usual sans-serif font, the
// height of a line, and the space kept between two labels.
constexpr double CHAR_WIDTH = 7.7, LABEL_HEIGHT = 12.0, LABEL_GAP = 12.0;
// The y axis' title is centred on this x; the tick labels start right of it.
constexpr double Y_TITLE_X = 18.0, Y_LABELS_LEFT = 32.0, TICK_LABEL_GAP = 10.0;
constexpr double LEGEND_TOP = 10.0, LEGEND_LINE = 20.0;  // below the plot area's top
constexpr double LEGEND_GAP = 20.0, LEGEND_SWATCH = 16.0, LEGEND_RIGHT = 20.0;

// A pixel coordinate with two decimals, as printf's "%.2f" writes it.
void appendPx(std::string& text, double value) {
    appendFixedText(text, value, 2);
}

std::string px(double value) {
    std::string text;
    appendPx(text, value);
    return text;
}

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

// The round step of about `wanted` ticks over [low, high]: 1, 2 or 5 times
// a power of ten.
double roundStep(double low, double high, int wanted) {
    const double rough = (high - low) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) return factor * power;
    }
    return 10.0 * power;
}

std::string legendText(std::int16_t road, std::size_t count) {
    return "road " + std::to_string(road) + " (" + std::to_string(count) + ")";
}

// The places taken by the labels drawn so far, in a grid of cells so that
// a picture of thousands of sections checks each label against a few.
class LabelPlaces {
public:
    // True, and the box is taken, when it covers no label taken before.
    bool take(double left, double top, double right, double bottom) {
        const Box box{left, top, right, bottom};
        const long long firstColumn = cell(left, CELL_WIDTH), lastColumn = cell(right, CELL_WIDTH);
        const long long firstRow = cell(top, CELL_HEIGHT), lastRow = cell(bottom, CELL_HEIGHT);
        for (long long column = firstColumn; column <= lastColumn; ++column) {
            for (long long row = firstRow; row <= lastRow; ++row) {
                for (const Box& other : cells_[key(column, row)]) {
                    if (box.overlaps(other)) return false;
                }
            }
        }
        for (long long column = firstColumn; column <= lastColumn; ++column) {
            for (long long row = firstRow; row <= lastRow; ++row) {
                cells_[key(column, row)].push_back(box);
            }
        }
        return true;
    }

private:
    static constexpr double CELL_WIDTH = 64.0, CELL_HEIGHT = 16.0;
    struct Box {
        double left, top, right, bottom;
        bool overlaps(const Box& o) const {
            return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
        }
    };
    static long long cell(double pixels, double size) {
        return static_cast<long long>(std::floor(pixels / size));
    }
    static long long key(long long column, long long row) { return column * 1000003LL + row; }
    std::unordered_map<long long, std::vector<Box>> cells_;
};

std::string chainageText(double chainage) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", chainage);
    return text;
}

void drawAxes(std::string& svg, const PlotFrame& frame) {
    svg += "<g class=\"axes\" stroke=\"#000000\" stroke-width=\"1\" fill=\"none\">\n";
    svg += "<path d=\"M" + px(frame.plotLeft) + " " + px(frame.plotTop) + "V" +
           px(frame.plotBottom) + "H" + px(frame.plotRight) + "\"/>\n";
    std::string ticks;
    GCC_RESTRICT_FALSE_POSITIVE_BEGIN
    for (double x : frame.xTicks.values) {
        ticks += "M" + px(frame.pixelX(x)) + " " + px(frame.plotBottom) + "v" + px(TICK_LENGTH);
    }
    for (double y : frame.yTicks.values) {
        ticks += "M" + px(frame.plotLeft) + " " + px(frame.pixelY(y)) + "h" + px(-TICK_LENGTH);
    }
    GCC_RESTRICT_FALSE_POSITIVE_END
    svg += "<path d=\"" + ticks + "\"/>\n</g>\n";
    svg +=
        "<g class=\"tick-labels\" font-family=\"sans-serif\" font-size=\"12\" "
        "fill=\"#000000\">\n";
    for (std::size_t i = 0; i < frame.xTicks.values.size(); ++i) {
        svg += "<text x=\"" + px(frame.pixelX(frame.xTicks.values[i])) + "\" y=\"" +
               px(frame.plotBottom + 20) + "\" text-anchor=\"middle\">" + frame.xTicks.labels[i] +
               "</text>\n";
    }
    for (std::size_t i = 0; i < frame.yTicks.values.size(); ++i) {
        svg += "<text x=\"" + px(frame.plotLeft - TICK_LABEL_GAP) + "\" y=\"" +
               px(frame.pixelY(frame.yTicks.values[i]) + 4) + "\" text-anchor=\"end\">" +
               frame.yTicks.labels[i] + "</text>\n";
    }
    svg += "<text x=\"" + px((frame.plotLeft + frame.plotRight) / 2) + "\" y=\"" +
           px(frame.plotBottom + 42) + "\" text-anchor=\"middle\">x (easting)</text>\n";
    svg += "<text transform=\"translate(" + px(Y_TITLE_X) + " " +
           px((frame.plotTop + frame.plotBottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">y (northing)</text>\n";
    svg += "</g>\n";
}

void drawSections(std::string& svg, const PlotFrame& frame,
                  const std::vector<PlotSection>& sections) {
    if (sections.empty()) return;
    std::string bands, lines, labels;
    // A label that would cover another is left out: every one shown reads.
    LabelPlaces places;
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
        const std::string text = chainageText(s.chainage);
        const double x = frame.pixelX(s.leftX) + 6, y = frame.pixelY(s.leftY) - 6;
        if (!places.take(x, y - LABEL_HEIGHT, x + labelWidth(text), y + 2)) continue;
        labels += "<text x=\"" + px(x) + "\" y=\"" + px(y) + "\">" + text + "</text>\n";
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
    const double step = roundStep(low, high, wanted);
    // Whole multiples of the step, so that no tick drifts off its round value;
    // an end that is a multiple but for rounding (0.0006 / 0.0001) has its tick.
    constexpr double SLACK = 1e-9;
    const double first = std::ceil(low / step - SLACK), last = std::floor(high / step + SLACK);
    for (double k = first; k <= last; k += 1.0) ticks.push_back(k * step);
    return ticks;
}

AxisTicks axisTicks(double low, double high, double scale, bool horizontal) {
    AxisTicks best, any;
    double bestDistance = HUGE_VAL;
    const int most = std::max(3, static_cast<int>((high - low) * scale / MIN_TICK_SPACING));
    for (int wanted = 1; wanted <= most; ++wanted) {
        AxisTicks ticks;
        ticks.values = roundTicks(low, high, wanted);
        if (ticks.values.empty()) continue;
        const double step = roundStep(low, high, wanted);
        // Along the axis a label takes its width, or its height when stacked.
        double extent = horizontal ? 0.0 : LABEL_HEIGHT;
        for (double value : ticks.values) {
            ticks.labels.push_back(tickText(value, step));
            if (horizontal) extent = std::max(extent, labelWidth(ticks.labels.back()));
        }
        if (any.values.empty()) any = ticks;
        const double stepPixels = step * scale;
        if (ticks.values.size() > 1 && stepPixels < extent + LABEL_GAP) continue;  // they touch
        // Two ticks or more before one; then the spacing nearest TICK_SPACING.
        const double distance = std::fabs(std::log(stepPixels / TICK_SPACING)) +
                                (ticks.values.size() < 2 ? 1000.0 : 0.0);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = std::move(ticks);
        }
    }
    return best.values.empty() ? any : best;
}

double labelWidth(const std::string& text) {
    return CHAR_WIDTH * static_cast<double>(text.size());
}

std::string roadColour(std::size_t index) {
    static const char* const COLOURS[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd",
                                          "#8c564b", "#e377c2", "#17becf", "#bcbd22",
                                          "#7f7f7f", "#ff7f0e", "#393b79", "#637939"};
    return COLOURS[index % (sizeof COLOURS / sizeof COLOURS[0])];
}

void PlotPoints::add(const PlotPoint& p) {
    if (!drawn(p)) return;
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    if (lastCount_ == nullptr || p.road != lastRoad_) {
        lastCount_ = &drawnPerRoad[p.road];
        lastRoad_ = p.road;
    }
    ++*lastCount_;
}

PlotFrame plotFrame(const PlotInput& input) {
    PlotPoints points;
    for (const PlotPoint& p : input.points) points.add(p);
    return plotFrame(points, input.sections);
}

PlotFrame plotFrame(const PlotPoints& points, const std::vector<PlotSection>& sections) {
    // The points' extent, widened by the sections' places.
    PlotPoints extent;
    extent.minX = points.minX;
    extent.maxX = points.maxX;
    extent.minY = points.minY;
    extent.maxY = points.maxY;
    for (const PlotSection& s : sections) {
        extent.add({s.leftX, s.leftY, 0});
        extent.add({s.centreX, s.centreY, 0});
        extent.add({s.rightX, s.rightY, 0});
    }
    if (extent.minX > extent.maxX) extent.add({0.0, 0.0, 0});
    double spanX = extent.maxX - extent.minX, spanY = extent.maxY - extent.minY;
    const double span = std::max(spanX, spanY);
    const double pad = span > 0 ? span * PAD : 0.5;
    double minX = extent.minX - pad, maxY = extent.maxY + pad;
    spanX += 2 * pad;
    spanY += 2 * pad;

    PlotFrame frame;
    frame.scale = PLOT_SIZE / std::max(spanX, spanY);
    // A job far longer one way than the other gets room across it, centred.
    const double shortest = MIN_PLOT_SIDE / frame.scale;
    if (spanX < shortest) {
        minX -= (shortest - spanX) / 2;
        spanX = shortest;
    }
    if (spanY < shortest) {
        maxY += (shortest - spanY) / 2;
        spanY = shortest;
    }
    frame.minX = minX;
    frame.maxY = maxY;
    frame.xTicks = axisTicks(minX, minX + spanX, frame.scale, true);
    frame.yTicks = axisTicks(maxY - spanY, maxY, frame.scale, false);

    // Left of the plot area: the y tick labels, right-aligned, and the title.
    double widestY = 0.0;
    for (const std::string& label : frame.yTicks.labels) {
        widestY = std::max(widestY, labelWidth(label));
    }
    frame.plotLeft = std::max(MARGIN_LEFT, Y_LABELS_LEFT + widestY + TICK_LABEL_GAP);
    frame.plotTop = MARGIN_TOP;
    frame.plotRight = frame.plotLeft + spanX * frame.scale;
    frame.plotBottom = frame.plotTop + spanY * frame.scale;

    // Right of it the legend, clear of the last x tick label.
    frame.legendLeft = frame.plotRight + LEGEND_GAP;
    if (!frame.xTicks.values.empty()) {
        const double lastLabelEnd =
            frame.pixelX(frame.xTicks.values.back()) + labelWidth(frame.xTicks.labels.back()) / 2;
        frame.legendLeft = std::max(frame.legendLeft, lastLabelEnd + LEGEND_GAP);
    }
    const std::map<std::int16_t, std::size_t>& roads = points.drawnPerRoad;
    double legendWidth = labelWidth("Roads");
    for (const auto& [road, count] : roads) {
        legendWidth = std::max(legendWidth, LEGEND_SWATCH + labelWidth(legendText(road, count)));
    }
    frame.width = std::ceil(frame.legendLeft + legendWidth + LEGEND_RIGHT);
    // Tall enough for the legend's line per road too.
    const double legendBottom =
        frame.plotTop + LEGEND_TOP + LEGEND_LINE * static_cast<double>(roads.size() + 1);
    frame.height = std::ceil(std::max(frame.plotBottom + MARGIN_BOTTOM, legendBottom));
    return frame;
}

namespace {

// "Mx yh0", put together in place and appended once.
void appendDot(std::string& dots, const PlotFrame& frame, const PlotPoint& p) {
    char dot[1024];  // two pixel coordinates in fixed notation, however large
    char* const end = dot + sizeof dot;
    char* at = dot;
    *at++ = 'M';
    at = fixedChars(at, end, frame.pixelX(p.x), 2);
    *at++ = ' ';
    at = fixedChars(at, end - 2, frame.pixelY(p.y), 2);
    *at++ = 'h';
    *at++ = '0';
    dots.append(dot, at);
}

// One path per road: each dot a zero-length line with round caps. The
// roads take their colours in road order, as the legend lists them.
void startRoadPath(std::string& svg, std::int16_t road, std::size_t index) {
    svg += "<path class=\"road\" data-road=\"" + std::to_string(road) + "\" stroke=\"" +
           roadColour(index) + "\" d=\"";
}

void drawLegend(std::string& svg, const PlotFrame& frame, const PlotPoints& points) {
    svg += "<g class=\"legend\" font-family=\"sans-serif\" font-size=\"12\" fill=\"#000000\">\n";
    const double legendX = frame.legendLeft;
    double legendY = frame.plotTop + LEGEND_TOP;
    svg += "<text x=\"" + px(legendX) + "\" y=\"" + px(legendY) + "\">Roads</text>\n";
    std::size_t index = 0;
    for (const auto& [road, count] : points.drawnPerRoad) {
        legendY += LEGEND_LINE;
        svg += "<rect x=\"" + px(legendX) + "\" y=\"" + px(legendY - 9) +
               "\" width=\"10\" height=\"10\" fill=\"" + roadColour(index++) + "\"/>\n";
        svg += "<text x=\"" + px(legendX + LEGEND_SWATCH) + "\" y=\"" + px(legendY) + "\">" +
               legendText(road, count) + "</text>\n";
    }
    svg += "</g>\n";
}

}  // namespace

PlotWriter::PlotWriter(std::string& svg, const PlotPoints& points, const std::string& title,
                       const std::vector<PlotSection>& sections)
    : svg_(svg), points_(points), frame_(plotFrame(points, sections)) {
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + px(frame_.width) +
           "\" height=\"" + px(frame_.height) + "\" viewBox=\"0 0 " + px(frame_.width) + " " +
           px(frame_.height) + "\">\n";
    svg += "<title>" + escapeXml(title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + px(frame_.plotLeft) +
           "\" y=\"24\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#000000\">" +
           escapeXml(title) + "</text>\n";
    drawAxes(svg, frame_);
    drawSections(svg, frame_, sections);
    svg += "<g class=\"points\" fill=\"none\" stroke-linecap=\"round\" stroke-width=\"" +
           px(DOT_DIAMETER) + "\">\n";
    if (!points.drawnPerRoad.empty()) startRoadPath(svg, points.drawnPerRoad.begin()->first, 0);
}

void PlotWriter::point(const PlotPoint& p) {
    if (!points_.drawn(p) || points_.drawnPerRoad.empty()) return;
    GCC_RESTRICT_FALSE_POSITIVE_BEGIN
    appendDot(p.road == points_.drawnPerRoad.begin()->first ? svg_ : heldDots_[p.road], frame_, p);
    GCC_RESTRICT_FALSE_POSITIVE_END
}

void PlotWriter::finish() {
    if (!points_.drawnPerRoad.empty()) {
        svg_ += "\"/>\n";
        std::size_t index = 1;
        for (const auto& [road, dots] : heldDots_) {
            startRoadPath(svg_, road, index++);
            svg_ += dots;
            svg_ += "\"/>\n";
        }
        heldDots_.clear();
    }
    svg_ += "</g>\n";
    drawLegend(svg_, frame_, points_);
    svg_ += "</svg>\n";
}

std::string plotSvg(const PlotInput& input) {
    PlotPoints points;
    for (const PlotPoint& p : input.points) points.add(p);
    std::string svg;
    PlotWriter writer(svg, points, input.title, input.sections);
    for (const PlotPoint& p : input.points) writer.point(p);
    writer.finish();
    return svg;
}

}  // namespace svjob
