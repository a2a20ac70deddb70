// The second pass's placements worked out before it walks the database.
//
// What each section makes of a point depends on the point's coordinates
// alone. The first pass keeps the records' coordinates; once the grid of
// the sections stands, the placements of all of them are worked out at
// once in parts (jobdata/parallel_parts.h), each part writing only its own
// records' entries. The walk then asks for the entry of each record it
// reads, and gets one only when the record still holds the coordinates the
// first pass read, bit for bit; else, and for a point more than one
// section has something to say about, it places the point itself.
//
// Keeping the coordinates costs memory first touched (some 16 bytes a
// record), which only pays where most records lie on sections. A database
// the table placed before holds its records with the rows' chainages: the
// first pass looks at every 64th record, and stops keeping coordinates
// once fewer than three quarters of those looked at hold a row's
// chainage. The records after are placed in the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "jobdata/pointdb.h"
#include "jobdata/section_check.h"
#include "jobdata/section_grid.h"

class PlacementsAhead {
public:
    // What one row makes of the point, or that there is nothing to take.
    struct Placement {
        std::uint32_t row;  // NO_ROW: no row takes the point, nor finds it inconsistent
        PointTake take;
    };
    static constexpr std::uint32_t NO_ROW = UINT32_MAX;

    // Before the first pass: the rows of the table.
    explicit PlacementsAhead(const std::vector<SectionRow>& rows);

    // The next record the first pass read.
    void note(const PointRecord& record) {
        if (noting_) keep(record);
    }

    // The placements of every record noted, in parts of about testsPerPart
    // tests of a point by a row; none where that makes one part (the walk
    // then places every point). The rows, their work and line lengths are
    // those the grid was made of, fewer than 2^31 - 2 rows; they stay as
    // they are until the walk is done.
    void workOut(const SectionGrid& grid, const std::vector<SectionRow>& rows,
                 const std::vector<SectionWork>& work, const std::vector<double>& lineLengths,
                 std::size_t testsPerPart);

    // The placement of the record the walk found at `index` (0 first) with
    // these coordinates; none when the point must be placed in the walk.
    std::optional<Placement> find(std::size_t index, double x, double y) const {
        if (placements_ == nullptr || index >= count_) return std::nullopt;
        return findKept(index, x, y);
    }

private:
    struct Point {
        double x;
        double y;
    };
    // A fixed block of points each: no point is copied as more are noted.
    // A part places a block at a time, some 50 microseconds' work.
    static constexpr std::size_t BLOCK = 2048;
    // Where a point was placed by more than one row (placed in the walk).
    static constexpr std::uint32_t MANY_ROWS = UINT32_MAX - 1;

    // A placement as kept, small and with no initialiser, so that its
    // memory is first touched by the part that fills it: the row (or
    // NO_ROW, MANY_ROWS), INCONSISTENT added where the row finds the
    // point's distances inconsistent, and the offset of a point taken (its
    // chainage is the row's).
    struct Entry {
        std::uint32_t row;
        float offset;
    };
    static constexpr std::uint32_t INCONSISTENT = std::uint32_t{1} << 31;

    // Points looked at, at most, to tell how many tests the rows make.
    static constexpr std::size_t SAMPLE = 1024;
    // Every this many records the first pass looks at whether the record
    // holds a row's chainage; the first this many looked at always count.
    static constexpr std::size_t LOOK_EVERY = 64;
    static constexpr std::size_t LEAST_LOOKS = 16;

    const Point& pointAt(std::size_t index) const { return blocks_[index / BLOCK][index % BLOCK]; }
    std::size_t estimatedTests(const SectionGrid& grid) const;
    // The placements of the points of one block.
    void placeBlock(std::size_t block, const SectionGrid& grid, const std::vector<SectionRow>& rows,
                    const std::vector<SectionWork>& work, const std::vector<double>& lineLengths);

    bool placedBefore(const PointRecord& record) const;
    void keep(const PointRecord& record);
    std::optional<Placement> findKept(std::size_t index, double x, double y) const;

    std::vector<float> rowChainages_;       // per row, as a point it takes is written
    std::vector<std::uint32_t> chainages_;  // the same, their bits sorted
    bool noting_ = true;
    std::size_t looks_ = 0;
    std::size_t placed_ = 0;  // looked at and holding a row's chainage
    std::vector<std::unique_ptr<Point[]>> blocks_;
    std::size_t count_ = 0;
    std::unique_ptr<Entry[]> placements_;  // per point, once worked out
};
