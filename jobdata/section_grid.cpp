// The rows of the skew table by place (see section_grid.h).
#include "jobdata/section_grid.h"

#include <algorithm>
#include <cmath>

#include "jobdata/skew_geometry.h"

namespace {

// The distances are within a few units in the last place of the true ones,
// and a coordinate difference below GEOMETRY_EPSILON counts as nothing: a
// millionth of the sizes involved plus an absolute 1e-5 covers both many
// times over.
constexpr double RELATIVE_PAD = 1e-9;
constexpr double ABSOLUTE_PAD = 1e-5;
// The distance from the line comes from a difference of squares of the
// distances, which loses half the digits near the line: it may be off the
// true distance by up to about sqrt(20 * 2^-53) = 2.1e-7 of the line's
// length. Fifty times that is padded.
constexpr double BAND_PAD = 1e-5;
// Beyond this no sum of squares of the coordinates is finite, nor any pad.
constexpr double LARGEST_COORD = 1e150;

// A row's box may cover at most this many cells; a larger one is looked at
// for every point instead.
constexpr std::size_t MOST_CELLS_PER_ROW = 64;
// The grid has at most this many cells per row, and never more than
// MOST_CELLS in all.
constexpr std::size_t CELLS_PER_ROW = 4;
constexpr std::size_t MOST_CELLS = std::size_t{1} << 20;

bool usable(double value) {
    return std::isfinite(value) && std::fabs(value) < LARGEST_COORD;
}

}  // namespace

LensBox lensBox(const SectionRow& row, const SectionWork& work) {
    LensBox box;
    // placePoint takes no point for such a row (see there).
    if (isUnset(work.centreFromLeft) || !std::isfinite(work.centreFromLeft)) {
        box.empty = true;
        return box;
    }
    const double length = pointDistance(work.leftX, work.leftY, work.rightX, work.rightY);
    if (!usable(work.leftX) || !usable(work.leftY) || !usable(work.rightX) ||
        !usable(work.rightY) || !usable(length)) {
        return box;
    }
    // A point the lens test takes lies no farther than the line's length
    // from either end point in each coordinate.
    const double size = length + std::fabs(work.leftX) + std::fabs(work.leftY) +
                        std::fabs(work.rightX) + std::fabs(work.rightY);
    const double reach = length + RELATIVE_PAD * size + ABSOLUTE_PAD;
    box.minX = std::max(work.leftX, work.rightX) - reach;
    box.maxX = std::min(work.leftX, work.rightX) + reach;
    box.minY = std::max(work.leftY, work.rightY) - reach;
    box.maxY = std::min(work.leftY, work.rightY) + reach;
    box.bounded = true;
    // A point the band test takes lies within the band (and the tolerance)
    // of the line, at a foot between the end points; a squared distance
    // below GEOMETRY_EPSILON counts as on the line.
    const double band = std::max(row.band + SECTION_TOLERANCE, std::sqrt(GEOMETRY_EPSILON));
    const double strip = band + BAND_PAD * length + RELATIVE_PAD * size + ABSOLUTE_PAD;
    if (std::isfinite(strip) && strip < reach) {
        box.minX = std::max(box.minX, std::min(work.leftX, work.rightX) - strip);
        box.maxX = std::min(box.maxX, std::max(work.leftX, work.rightX) + strip);
        box.minY = std::max(box.minY, std::min(work.leftY, work.rightY) - strip);
        box.maxY = std::min(box.maxY, std::max(work.leftY, work.rightY) + strip);
    }
    return box;
}

SectionGrid::SectionGrid(const std::vector<LensBox>& boxes)
    : rowCount_(static_cast<std::uint32_t>(boxes.size())), boxes_(boxes) {
    std::vector<double> sizes;
    bool any = false;
    for (const LensBox& box : boxes) {
        if (!box.bounded) continue;
        minX_ = any ? std::min(minX_, box.minX) : box.minX;
        minY_ = any ? std::min(minY_, box.minY) : box.minY;
        maxX_ = any ? std::max(maxX_, box.maxX) : box.maxX;
        maxY_ = any ? std::max(maxY_, box.maxY) : box.maxY;
        sizes.push_back(std::max(box.maxX - box.minX, box.maxY - box.minY));
        any = true;
    }
    if (any) {
        // Cells about the size of a typical box, as many as the cap allows.
        std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
        const double typical = sizes[sizes.size() / 2];
        const double width = maxX_ - minX_;
        const double height = maxY_ - minY_;
        const double most =
            static_cast<double>(std::min(MOST_CELLS, CELLS_PER_ROW * sizes.size() + 16));
        double cell = typical;
        if (!(cell > 0.0) || (width / cell + 1.0) * (height / cell + 1.0) > most) {
            cell = std::max(std::sqrt(width * height / most), std::max(width, height) / most);
        }
        columns_ = width > 0.0 && cell > 0.0
                       ? static_cast<std::size_t>(std::clamp(width / cell, 1.0, most))
                       : 1;
        lines_ = height > 0.0 && cell > 0.0
                     ? static_cast<std::size_t>(std::clamp(height / cell, 1.0, most / columns_))
                     : 1;
        cellWidth_ = width > 0.0 ? width / static_cast<double>(columns_) : 1.0;
        cellHeight_ = height > 0.0 ? height / static_cast<double>(lines_) : 1.0;
    }
    // Each row into the cells its box covers, rows in ascending order.
    starts_.assign(columns_ * lines_ + 1, 0);
    const auto forEachCell = [&](const LensBox& box, auto visit) {
        for (std::size_t y = line(box.minY); y <= line(box.maxY); ++y) {
            for (std::size_t x = column(box.minX); x <= column(box.maxX); ++x) {
                visit(y * columns_ + x);
            }
        }
    };
    const auto cellsOf = [&](const LensBox& box) {
        return (column(box.maxX) - column(box.minX) + 1) * (line(box.maxY) - line(box.minY) + 1);
    };
    for (std::uint32_t row = 0; row < rowCount_; ++row) {
        const LensBox& box = boxes_[row];
        if (box.empty) continue;
        if (!box.bounded || cellsOf(box) > MOST_CELLS_PER_ROW) {
            unbounded_.push_back(row);
            continue;
        }
        forEachCell(box, [&](std::size_t cell) { ++starts_[cell + 1]; });
    }
    for (std::size_t cell = 0; cell + 1 < starts_.size(); ++cell) {
        starts_[cell + 1] += starts_[cell];
    }
    rows_.resize(starts_.back());
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::uint32_t row = 0; row < rowCount_; ++row) {
        const LensBox& box = boxes_[row];
        if (box.empty || !box.bounded || cellsOf(box) > MOST_CELLS_PER_ROW) continue;
        forEachCell(box, [&](std::size_t cell) { rows_[next[cell]++] = row; });
    }
}

std::size_t SectionGrid::column(double x) const {
    const double at = (x - minX_) / cellWidth_;
    return at >= static_cast<double>(columns_ - 1) ? columns_ - 1 : static_cast<std::size_t>(at);
}

std::size_t SectionGrid::line(double y) const {
    const double at = (y - minY_) / cellHeight_;
    return at >= static_cast<double>(lines_ - 1) ? lines_ - 1 : static_cast<std::size_t>(at);
}

std::size_t SectionGrid::cellOf(double x, double y) const {
    return line(y) * columns_ + column(x);
}
