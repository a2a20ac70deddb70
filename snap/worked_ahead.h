// What a command does with each point of the current road, worked out
// before the walk reads the points, in parallel parts (see
// jobdata/point_read_ahead.h). A point's result depends on its chainage
// alone, so the walk takes it for a record that still holds the chainage
// read ahead, bit for bit, and works out any other record itself: the
// results are those of the walk working out every record, however many
// parts there were.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "jobdata/parallel_parts.h"
#include "jobdata/road.h"

// The least records of the road in a part: starting a thread costs as much
// as working out a few thousand points.
constexpr std::size_t LEAST_RECORDS_PER_PART = 8192;

// The chainages of the road's records as the database held them ahead of
// the walk, by the record's place in the walk.
class RoadChainagesAhead {
public:
    // Reads the database at `path`; false when it holds too few records of
    // `road` to be worked out in parts, or cannot be read ahead.
    bool read(const std::string& path, RoadNo road);

    std::size_t records() const { return records_; }
    // The number of parts the road's records pay for.
    std::size_t parts() const { return parts_; }
    // Whether record `index` was of the road, and then its chainage.
    bool ofRoad(std::size_t index) const { return chainageBits_[index] != OTHER_ROAD; }
    float chainage(std::size_t index) const { return std::bit_cast<float>(chainageBits_[index]); }
    // Whether the walk's record `index`, of the road, holds the chainage
    // read ahead.
    bool holdsStill(std::size_t index, float chainage) const {
        return index < records_ && chainageBits_[index] == std::bit_cast<std::uint32_t>(chainage);
    }

private:
    // In place of the chainage of a record of another road: the bits of a
    // NaN. A record of the road with that chainage is left to the walk.
    static constexpr std::uint32_t OTHER_ROAD = 0xffffffff;

    std::size_t records_ = 0;
    std::size_t parts_ = 1;
    std::unique_ptr<std::uint32_t[]> chainageBits_;
};

// Results worked out ahead for the road's records.
template <typename Result>
class WorkedAhead {
    // Else making the results would touch every page of them here, ahead
    // of the parts.
    static_assert(std::is_trivially_default_constructible_v<Result>);

public:
    // Reads the database at `path` ahead of the walk and, where its points
    // of `road` are many enough for parts, calls prepare() and then
    // work(chainage, result) for each of them, in its parts at once; work
    // gives false where the walk is to work the point out itself.
    template <typename Prepare, typename Work>
    void workOut(const std::string& path, RoadNo road, const Prepare& prepare, const Work& work) {
        if (!chainages_.read(path, road)) return;
        prepare();
        const std::size_t records = chainages_.records();
        // Left as allocated: each piece's pages are touched by the part
        // that works it out.
        results_ = std::make_unique_for_overwrite<Result[]>(records);
        worked_ = std::make_unique_for_overwrite<bool[]>(records);
        // Each record is worked out once, by whichever part takes its piece.
        const std::size_t pieces = (records + PIECE_RECORDS - 1) / PIECE_RECORDS;
        runBlocksInTurn(pieces, chainages_.parts(), [&](std::size_t piece) {
            const std::size_t end = std::min(records, (piece + 1) * PIECE_RECORDS);
            for (std::size_t i = piece * PIECE_RECORDS; i < end; ++i) {
                worked_[i] = chainages_.ofRoad(i) && work(chainages_.chainage(i), results_[i]);
            }
        });
    }

    // What was worked out for the walk's record `index` of the road, which
    // holds `chainage`; null when the walk is to work it out.
    const Result* resultFor(std::size_t index, float chainage) const {
        if (!chainages_.holdsStill(index, chainage) || !worked_[index]) return nullptr;
        return &results_[index];
    }

private:
    // Records a part works out at a time: a few dozen microseconds' work.
    static constexpr std::size_t PIECE_RECORDS = 1024;

    RoadChainagesAhead chainages_;
    std::unique_ptr<Result[]> results_;
    std::unique_ptr<bool[]> worked_;
};
