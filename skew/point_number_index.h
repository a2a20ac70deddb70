// The rows of the skew table by point number, so that a record finds the
// rows that name it without testing every row.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "jobdata/section_check.h"

// Which of a row's point numbers the index lists.
enum class SectionPoints { All, CentreOnly };

class PointNumberIndex {
public:
    PointNumberIndex(const std::vector<SectionRow>& rows, SectionPoints which);

    // The rows (indexes into the rows given) that name the point number, in
    // ascending order, each once.
    std::span<const std::uint32_t> rowsNaming(std::uint16_t pointNo) const {
        if (pointNo >= numbers_) return {};
        return {rows_.data() + starts_[pointNo], rows_.data() + starts_[pointNo + 1U]};
    }

private:
    // One past the highest number listed: the starts stop there, as a
    // table names far fewer numbers than a record may hold, and memory
    // first touched costs more than the test.
    std::size_t numbers_ = 0;
    std::vector<std::uint32_t> starts_;  // per point number, where its rows start
    std::vector<std::uint32_t> rows_;
};
