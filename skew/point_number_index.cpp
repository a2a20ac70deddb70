// The rows of the skew table by point number (see point_number_index.h),
// kept as one list of rows sorted by number and, within it, by row.
#include "skew/point_number_index.h"

#include <algorithm>

namespace {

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

// A counting sort in place: the counts are summed into each number's end,
// then the rows, taken last to first, are put below those ends, which so
// come down to the starts, and every number's rows stay in row order.
PointNumberIndex::PointNumberIndex(const std::vector<SectionRow>& rows, SectionPoints which) {
    for (const SectionRow& row : rows) {
        forEachNumber(row, which, [&](std::uint16_t number) {
            numbers_ = std::max(numbers_, std::size_t{number} + 1);
        });
    }
    starts_.assign(numbers_ + 1, 0);
    for (const SectionRow& row : rows) {
        forEachNumber(row, which, [&](std::uint16_t number) { ++starts_[number]; });
    }
    for (std::size_t number = 1; number <= numbers_; ++number) {
        starts_[number] += starts_[number - 1];
    }
    rows_.resize(starts_[numbers_]);
    for (std::size_t index = rows.size(); index-- > 0;) {
        forEachNumber(rows[index], which, [&](std::uint16_t number) {
            rows_[--starts_[number]] = static_cast<std::uint32_t>(index);
        });
    }
}
