// The rows of the skew table by place, so that a point is tested only by
// the sections it may lie on: a uniform grid over boxes that hold every
// point the lens and band tests of a row can take.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "jobdata/section_check.h"

// A box around the part of the lens of a row's end points that lies within
// the row's band of the line, padded beyond what rounding in the distances
// can reach. `bounded` is false where no finite box can be
// given (coordinates that are no finite numbers, or too large to pad); such
// a row is tested for every point. `empty` rows take no point at all.
struct LensBox {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    bool bounded = false;
    bool empty = false;

    bool holds(double x, double y) const {
        return x >= minX && x <= maxX && y >= minY && y <= maxY;
    }
};

// The box of a row whose checks have passed: every point (x, y) for which
// placePoint gives anything but NotTaken lies in it.
LensBox lensBox(const SectionRow& row, const SectionWork& work);

class SectionGrid {
public:
    explicit SectionGrid(const std::vector<LensBox>& boxes);

    // Calls visit(row) for every row that may take the point, in ascending
    // order: the rows whose box holds it and the rows without a bounded box.
    // A point whose coordinates are no finite numbers may be taken by any
    // row: all rows are visited.
    template <typename Visit>
    void forEachCandidate(double x, double y, Visit visit) const {
        if (!isFinitePoint(x, y)) {
            for (std::uint32_t row = 0; row < rowCount_; ++row) visit(row);
            return;
        }
        const std::uint32_t* inCell = nullptr;
        const std::uint32_t* cellEnd = nullptr;
        if (x >= minX_ && x <= maxX_ && y >= minY_ && y <= maxY_) {
            const std::size_t cell = cellOf(x, y);
            inCell = rows_.data() + starts_[cell];
            cellEnd = rows_.data() + starts_[cell + 1];
        }
        const std::uint32_t* always = unbounded_.data();
        const std::uint32_t* const alwaysEnd = always + unbounded_.size();
        while (inCell != cellEnd || always != alwaysEnd) {
            const bool fromCell = always == alwaysEnd || (inCell != cellEnd && *inCell < *always);
            const std::uint32_t row = fromCell ? *inCell++ : *always++;
            const LensBox& box = boxes_[row];
            if (box.bounded && !box.holds(x, y)) continue;
            visit(row);
        }
    }

private:
    static bool isFinitePoint(double x, double y) { return std::isfinite(x) && std::isfinite(y); }
    std::size_t cellOf(double x, double y) const;
    std::size_t column(double x) const;
    std::size_t line(double y) const;

    std::uint32_t rowCount_ = 0;
    std::vector<LensBox> boxes_;
    // Rows without a bounded box, and rows whose box is too large for the
    // grid's cells, in ascending order: looked at for every point.
    std::vector<std::uint32_t> unbounded_;
    // The grid: columns x lines cells over [minX_, maxX_] x [minY_, maxY_];
    // cell c holds rows_[starts_[c] .. starts_[c + 1]), ascending.
    double minX_ = 0.0;
    double minY_ = 0.0;
    double maxX_ = -1.0;
    double maxY_ = -1.0;
    double cellWidth_ = 1.0;
    double cellHeight_ = 1.0;
    std::size_t columns_ = 0;
    std::size_t lines_ = 0;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> rows_;
};
