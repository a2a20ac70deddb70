// The point file import over any text and any points: a file is either
// refused at a line it has, or read into records whose reserved bytes are
// zero and whose numbers are finite; the two instrument formats read the
// same lines with easting and northing swapped; a text read in pieces or
// in parts at once reads as it does whole; and exported points read back
// to the very same record bytes.
//
// Input: a byte of mode (bits 0-1: 0 csv, 1 penzd, 2 pnezd, 3 the points
// mode; bit 2: a road is given, a u16 follows), then the text, or in the
// points mode the points' fields (point u16, x and y as u64 bits, road u16,
// chainage and offset as u32 bits).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "fuzz/point_checks.h"
#include "jobdata/pointdb.h"
#include "svjob/point_export.h"
#include "svjob/point_import.h"

namespace {

using fuzz::sameRecords;
using svjob::PointFormat;
using svjob::PointImport;

// What the database gets back from the CSV export of the records.
void exportReadsBack(std::span<const PointRecord> records) {
    // A file without points is refused; repeated numbers are let in here.
    if (records.empty()) return;
    const PointImport again = svjob::readPointFile(
        svjob::pointsCsv({records.begin(), records.end()}), PointFormat::Csv, {std::nullopt, true});
    fuzz::check(again.ok, "exported points read back");
    fuzz::check(sameRecords(again.records, records), "exported points read back byte for byte");
}

void checkRead(std::string_view text, PointFormat format, std::optional<std::int16_t> road) {
    const PointImport read = svjob::readPointFile(text, format, {road});
    fuzz::checkImport(text, read, road);
    if (!road && format != PointFormat::Csv) {
        for (const PointRecord& record : read.records) {
            fuzz::check(record.roadNo() == 0, "an instrument file's points have road 0");
        }
    }
    // A file read as it comes, in pieces that cut lines anywhere.
    svjob::PointLineReader pieces(format, {road});
    const std::size_t piece = text.size() % 13 + 1;
    for (std::size_t at = 0; at < text.size() && pieces.feed(text.substr(at, piece)); at += piece) {
    }
    const PointImport fed = pieces.finish();
    fuzz::check(fed.ok == read.ok && fed.badLine == read.badLine && fed.problem == read.problem &&
                    sameRecords(fed.records, read.records),
                "a file read in pieces reads as the whole text");
    // The whole text read in parts at once, the parts anywhere in its lines.
    svjob::PointLineReader parts(format, {road});
    const PointImport atOnce = parts.readText(text, text.size() % 5 + 1);
    fuzz::check(atOnce.ok == read.ok && atOnce.badLine == read.badLine &&
                    atOnce.problem == read.problem && sameRecords(atOnce.records, read.records),
                "a file read in parts at once reads as the whole text");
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
        fuzz::check(fuzz::bytesOf(turned) == fuzz::bytesOf(read.records[i]),
                    "the instrument formats differ only in easting and northing");
    }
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
            exportReadsBack(fuzz::pointsFrom(in));
            break;
    }
    return 0;
}
