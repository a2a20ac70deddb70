// The point file import over any text and any points: a file is either
// refused at a line it has, or read into records whose reserved bytes are
// zero and whose numbers are finite; the two instrument formats read the
// same lines with easting and northing swapped; and exported points read
// back to the very same record bytes.
//
// Input: a byte of mode (bits 0-1: 0 csv, 1 penzd, 2 pnezd, 3 the points
// mode; bit 2: a road is given, a u16 follows), then the text, or in the
// points mode the points' fields (point u16, x and y as u64 bits, road u16,
// chainage and offset as u32 bits).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "jobdata/pointdb.h"
#include "svjob/point_export.h"
#include "svjob/point_import.h"

namespace {

using svjob::PointFormat;
using svjob::PointImport;

std::string_view bytesOf(const PointRecord& record) {
    return {reinterpret_cast<const char*>(record.bytes), POINT_RECORD_SIZE};
}

bool sameRecords(const std::vector<PointRecord>& a, const std::vector<PointRecord>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const PointRecord& x, const PointRecord& y) { return bytesOf(x) == bytesOf(y); });
}

// The bytes no field covers: point 10-11, x 14-21, y 22-29, road 62-63,
// chainage 64-67, offset 68-71.
bool reservedBytesZero(const PointRecord& record) {
    for (std::size_t at = 0; at < POINT_RECORD_SIZE; ++at) {
        const bool field = (at >= 10 && at < 12) || (at >= 14 && at < 30) || (at >= 62 && at < 72);
        if (!field && record.bytes[at] != 0) return false;
    }
    return true;
}

std::size_t lineCount(std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// What the database gets back from the CSV export of the records.
void exportReadsBack(const std::vector<PointRecord>& records) {
    // A file without points is refused; repeated numbers are let in here.
    if (records.empty()) return;
    const PointImport again =
        svjob::readPointFile(svjob::pointsCsv(records), PointFormat::Csv, {std::nullopt, true});
    fuzz::check(again.ok, "exported points read back");
    fuzz::check(sameRecords(again.records, records), "exported points read back byte for byte");
}

void checkRead(std::string_view text, PointFormat format, std::optional<std::int16_t> road) {
    const PointImport read = svjob::readPointFile(text, format, {road});
    if (!read.ok) {
        fuzz::check(read.records.empty(), "a refused file gives no records");
        fuzz::check(read.badLine >= 1 && read.badLine <= lineCount(text),
                    "a refused file names a line it has");
        fuzz::check(!read.problem.empty(), "a refused file says what is wrong");
    }
    for (const PointRecord& record : read.records) {
        fuzz::check(reservedBytesZero(record), "an imported record's reserved bytes are zero");
        fuzz::check(std::isfinite(record.x()) && std::isfinite(record.y()) &&
                        std::isfinite(record.chainage()) && std::isfinite(record.offset()),
                    "an imported record's numbers are finite");
        if (road) fuzz::check(record.roadNo() == *road, "a given road is every point's road");
        if (!road && format != PointFormat::Csv) {
            fuzz::check(record.roadNo() == 0, "an instrument file's points have road 0");
        }
    }
    if (read.ok) exportReadsBack(read.records);
    if (format == PointFormat::Csv) return;

    const PointFormat other =
        format == PointFormat::Penzd ? PointFormat::Pnezd : PointFormat::Penzd;
    const PointImport swapped = svjob::readPointFile(text, other, {road});
    fuzz::check(swapped.ok == read.ok && swapped.badLine == read.badLine,
                "both instrument formats refuse the same line");
    fuzz::check(swapped.records.size() == read.records.size(),
                "both instrument formats read the same points");
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        PointRecord turned = swapped.records[i];
        turned.setX(swapped.records[i].y());
        turned.setY(swapped.records[i].x());
        fuzz::check(bytesOf(turned) == bytesOf(read.records[i]),
                    "the instrument formats differ only in easting and northing");
    }
}

template <typename Float, typename Bits>
Float finiteFrom(Bits bits) {
    Float value;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value) ? value : Float{0};
}

std::vector<PointRecord> pointsFrom(fuzz::Input& in) {
    std::vector<PointRecord> records;
    while (!in.empty()) {
        PointRecord record;
        record.setPointNo(in.u16());
        record.setX(finiteFrom<double>(in.u64()));
        record.setY(finiteFrom<double>(in.u64()));
        record.setRoadNo(static_cast<std::int16_t>(in.u16()));
        record.setChainage(finiteFrom<float>(in.u32()));
        record.setOffset(finiteFrom<float>(in.u32()));
        records.push_back(record);
    }
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    std::optional<std::int16_t> road;
    if (mode & 4u) road = static_cast<std::int16_t>(in.u16());
    switch (mode & 3u) {
        case 0:
            checkRead(in.rest(), PointFormat::Csv, road);
            break;
        case 1:
            checkRead(in.rest(), PointFormat::Penzd, road);
            break;
        case 2:
            checkRead(in.rest(), PointFormat::Pnezd, road);
            break;
        default:
            exportReadsBack(pointsFrom(in));
            break;
    }
    return 0;
}
