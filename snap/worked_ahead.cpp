// The road's chainages read ahead of the walk (see worked_ahead.h).
#include "snap/worked_ahead.h"

#include "jobdata/little_endian.h"
#include "jobdata/point_read_ahead.h"
#include "jobdata/pointdb.h"

bool RoadChainagesAhead::read(const std::string& path, RoadNo road) {
    // Too few records for two parts are not read ahead at all.
    const std::size_t least = 2 * LEAST_RECORDS_PER_PART;
    if (partsFor(least, LEAST_RECORDS_PER_PART) < 2) return false;
    const auto onRoad = [road](const unsigned char* record) {
        return kyt::loadValueLittleEndian<std::int16_t>(record + ROAD_NO_AREA.at) == road;
    };
    std::size_t ofRoad = 0;
    const bool read = readRecordsAhead(
        path, least,
        [&](std::size_t records, std::size_t first, const unsigned char* bytes, std::size_t count) {
            if (first == 0) {
                // Where the road's records are as few in the whole file as
                // in its first piece, they would not pay for the rest of
                // the read.
                std::size_t inPiece = 0;
                for (std::size_t i = 0; i < count; ++i) {
                    inPiece += onRoad(bytes + i * POINT_RECORD_SIZE) ? 1 : 0;
                }
                if (inPiece * (records / count) < least) return false;
                chainageBits_ = std::make_unique_for_overwrite<std::uint32_t[]>(records);
                records_ = records;
            }
            for (std::size_t i = 0; i < count; ++i, bytes += POINT_RECORD_SIZE) {
                const bool ours = onRoad(bytes);
                chainageBits_[first + i] =
                    ours ? kyt::loadValueLittleEndian<std::uint32_t>(bytes + CHAINAGE_AREA.at)
                         : OTHER_ROAD;
                ofRoad += ours ? 1 : 0;
            }
            return true;
        });
    parts_ = read ? partsFor(ofRoad, LEAST_RECORDS_PER_PART) : 1;
    if (parts_ < 2) {
        chainageBits_.reset();
        records_ = 0;
        parts_ = 1;
        return false;
    }
    return true;
}
