// The rows of the skew table by point number (see point_number_index.h),
// kept as one list of rows sorted by number and, within it, by row.
#include "skew/point_number_index.h"

#include <limits>

namespace {

constexpr std::size_t POINT_NUMBERS = std::numeric_limits<std::uint16_t>::max() + std::size_t{1};

// The distinct numbers the row names, as far as the index lists them.
template <typename Visit>
void forEachNumber(const SectionRow& row, SectionPoints which, Visit visit) {
    if (which == SectionPoints::CentreOnly) {
        visit(row.centre);
        return;
    }
    visit(row.left);
    if (row.centre != row.left) visit(row.centre);
    if (row.right != row.left && row.right != row.centre) visit(row.right);
}

}  // namespace

PointNumberIndex::PointNumberIndex(const std::vector<SectionRow>& rows, SectionPoints which)
    : starts_(POINT_NUMBERS + 1, 0) {
    for (const SectionRow& row : rows) {
        forEachNumber(row, which, [&](std::uint16_t number) { ++starts_[number + 1U]; });
    }
    for (std::size_t number = 0; number < POINT_NUMBERS; ++number) {
        starts_[number + 1] += starts_[number];
    }
    rows_.resize(starts_[POINT_NUMBERS]);
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        forEachNumber(rows[index], which, [&](std::uint16_t number) {
            rows_[next[number]++] = static_cast<std::uint32_t>(index);
        });
    }
}
