// The rows of the snap table by chainage (see chainage_range_index.h).
#include "snap/chainage_range_index.h"

#include <algorithm>
#include <cmath>

namespace {

// At most this many buckets per row, and a row over more of them than
// MOST_BUCKETS_PER_ROW is looked at for every chainage instead.
constexpr std::size_t BUCKETS_PER_ROW = 4;
// Reached at 65532 rows, where 4 * 65532 + 16 = 262144; beyond that the count of buckets no longer
// grows with the table.
constexpr std::size_t MOST_BUCKETS = std::size_t{1} << 18;
constexpr std::size_t MOST_BUCKETS_PER_ROW = 64;

}  // namespace

// Builds the bucket lists in two passes over the rows, one to count and one to fill. Both go by
// ascending row, so wide_ and each bucket's list come out sorted, which the binary search in
// firstFrom relies on.
ChainageRangeIndex::ChainageRangeIndex(std::vector<ChainageRange> ranges)
    : ranges_(std::move(ranges)) {
    bool any = false;
    for (const ChainageRange& range : ranges_) {
        if (range.kind != ChainageRange::Kind::Between) continue;
        low_ = any ? std::min(low_, range.low) : range.low;
        high_ = any ? std::max(high_, range.high) : range.high;
        any = true;
    }
    if (any) {
        buckets_ = std::min(MOST_BUCKETS, BUCKETS_PER_ROW * ranges_.size() + 16);
        width_ = (high_ - low_) / static_cast<double>(buckets_);
        // Ranges that all sit on one chainage give width 0, and a span that overflows gives an
        // infinite one; a single bucket of width 1 then takes every range between low_ and high_.
        if (!(width_ > 0.0) || !std::isfinite(width_)) {
            buckets_ = 1;
            width_ = 1.0;
        }
    }
    const auto inBuckets = [&](const ChainageRange& range) {
        return range.kind == ChainageRange::Kind::Between &&
               bucketOf(range.high) - bucketOf(range.low) < MOST_BUCKETS_PER_ROW;
    };
    // With no Between row buckets_ is still 0 and starts_ is a lone 0, so bucketRows_ stays empty;
    // high_ = -1 below low_ = 0 keeps next() from looking there.
    starts_.assign(buckets_ + 1, 0);
    for (std::uint32_t row = 0; row < ranges_.size(); ++row) {
        const ChainageRange& range = ranges_[row];
        if (range.kind == ChainageRange::Kind::None) continue;
        if (!inBuckets(range)) {
            wide_.push_back(row);
            continue;
        }
        // Counted one place on, so that the running sum turns counts into begins: buckets of 2, 0
        // and 3 rows give starts 0, 2, 2, 5.
        for (std::size_t b = bucketOf(range.low); b <= bucketOf(range.high); ++b) ++starts_[b + 1];
    }
    for (std::size_t b = 0; b < buckets_; ++b) starts_[b + 1] += starts_[b];
    bucketRows_.resize(starts_.back());
    // Write positions, copied so that starts_ itself stays as the begins.
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::uint32_t row = 0; row < ranges_.size(); ++row) {
        const ChainageRange& range = ranges_[row];
        if (!inBuckets(range)) continue;
        for (std::size_t b = bucketOf(range.low); b <= bucketOf(range.high); ++b) {
            bucketRows_[next[b]++] = row;
        }
    }
}

// The bucket of a chainage from low_ to high_: monotone in c, so a range's
// chainages all fall in the buckets of its two ends and those between.
std::size_t ChainageRangeIndex::bucketOf(double c) const {
    // Needs c >= low_, since a negative value must not be cast to an unsigned type. With low_ 100
    // and width_ 2.5, chainage 110 gives bucket 4; high_ itself would give buckets_, one too many,
    // and is put in the last bucket.
    const double at = (c - low_) / width_;
    return at >= static_cast<double>(buckets_ - 1) ? buckets_ - 1 : static_cast<std::size_t>(at);
}

std::uint32_t ChainageRangeIndex::firstFrom(const std::vector<std::uint32_t>& rows,
                                            std::size_t begin, std::size_t end, double c,
                                            std::uint32_t from) const {
    const auto first = rows.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = rows.begin() + static_cast<std::ptrdiff_t>(end);
    for (auto it = std::lower_bound(first, last, from); it != last; ++it) {
        // A bucket also lists rows that cover only part of it, so the range itself decides.
        if (ranges_[*it].holds(c)) return *it;
    }
    return static_cast<std::uint32_t>(ranges_.size());
}

std::uint32_t ChainageRangeIndex::next(double c, std::uint32_t from) const {
    const auto none = static_cast<std::uint32_t>(ranges_.size());
    if (from >= none) return none;
    if (!std::isfinite(c)) return from;
    std::uint32_t found = firstFrom(wide_, 0, wide_.size(), c, from);
    if (c >= low_ && c <= high_) {
        const std::size_t bucket = bucketOf(c);
        // A row is listed in wide_ or in buckets, not in both; the lower of the two finds keeps
        // the table's row order.
        found =
            std::min(found, firstFrom(bucketRows_, starts_[bucket], starts_[bucket + 1], c, from));
    }
    return found;
}
