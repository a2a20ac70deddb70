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
        perWidth_ = static_cast<double>(buckets_) / (high_ - low_);
        if (!(perWidth_ > 0.0) || !std::isfinite(perWidth_)) {
            buckets_ = 1;
            perWidth_ = 1.0;
        }
    }
    const auto inBuckets = [&](const ChainageRange& range) {
        return range.kind == ChainageRange::Kind::Between &&
               bucketOf(range.high) - bucketOf(range.low) < MOST_BUCKETS_PER_ROW;
    };
    starts_.assign(buckets_ + 1, 0);
    for (std::uint32_t row = 0; row < ranges_.size(); ++row) {
        const ChainageRange& range = ranges_[row];
        if (range.kind == ChainageRange::Kind::None) continue;
        if (!inBuckets(range)) {
            wide_.push_back(row);
            continue;
        }
        for (std::size_t b = bucketOf(range.low); b <= bucketOf(range.high); ++b) ++starts_[b + 1];
    }
    for (std::size_t b = 0; b < buckets_; ++b) starts_[b + 1] += starts_[b];
    bucketRows_.resize(starts_.back());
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
    const double at = (c - low_) * perWidth_;
    return at >= static_cast<double>(buckets_ - 1) ? buckets_ - 1 : static_cast<std::size_t>(at);
}

std::uint32_t ChainageRangeIndex::firstFrom(const std::uint32_t* first, const std::uint32_t* last,
                                            double c, std::uint32_t from,
                                            std::uint32_t none) const {
    for (const std::uint32_t* it = std::lower_bound(first, last, from); it != last; ++it) {
        if (*it >= none) break;  // no nearer than one found before
        if (ranges_[*it].holds(c)) return *it;
    }
    return none;
}

std::uint32_t ChainageRangeIndex::next(double c, std::uint32_t from) const {
    auto found = static_cast<std::uint32_t>(ranges_.size());
    if (from >= found) return found;
    if (!std::isfinite(c)) return from;
    if (!wide_.empty())
        found = firstFrom(wide_.data(), wide_.data() + wide_.size(), c, from, found);
    if (c >= low_ && c <= high_) {
        const std::size_t bucket = bucketOf(c);
        const std::uint32_t* rows = bucketRows_.data();
        found = firstFrom(rows + starts_[bucket], rows + starts_[bucket + 1], c, from, found);
    }
    return found;
}
