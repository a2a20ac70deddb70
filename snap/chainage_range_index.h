// The rows of the snap table by the chainages they can hold, so that a
// point is tested only by the rows that may move it.
#pragma once

#include <cstdint>
#include <vector>

// The chainages a row can hold: none, those from `low` to `high`, or any
// (rows whose bounds are no finite numbers).
struct ChainageRange {
    enum class Kind { None, Between, Any };
    Kind kind = Kind::Any;
    double low = 0.0;
    double high = 0.0;

    bool holds(double c) const {
        return kind == Kind::Any || (kind == Kind::Between && c >= low && c <= high);
    }
};

class ChainageRangeIndex {
public:
    explicit ChainageRangeIndex(std::vector<ChainageRange> ranges);

    // The first row from `from` on whose range holds c, or the row count
    // when there is none. A chainage that is no finite number may be held
    // by any row: every row is given.
    std::uint32_t next(double c, std::uint32_t from) const;

private:
    std::size_t bucketOf(double c) const;
    // The first of the ascending rows [first, last) from `from` on whose
    // range holds c, if it comes before `none`; else `none`.
    std::uint32_t firstFrom(const std::uint32_t* first, const std::uint32_t* last, double c,
                            std::uint32_t from, std::uint32_t none) const;

    std::vector<ChainageRange> ranges_;
    // Rows looked at for every chainage: any chainage, or too wide a range
    // for the buckets.
    std::vector<std::uint32_t> wide_;
    // Buckets of equal width over [low_, high_]; bucket b holds the rows
    // bucketRows_[starts_[b] .. starts_[b + 1]), ascending.
    double low_ = 0.0;
    double high_ = -1.0;
    double perWidth_ = 1.0;  // buckets per unit of chainage
    std::size_t buckets_ = 0;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> bucketRows_;
};
