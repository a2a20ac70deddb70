// The checks of the point files of other software (LandXML, GeoJSON), the
// same for each: any text is refused at a line it has or read into sound
// records, the job's axes only swap easting and northing, and the job's
// points written by svjob's export read back byte for byte, with its CRS.
//
// Input: a byte of mode (bit 0: the export mode; bit 1: a road is given, a
// u16 follows; bit 2: the job's easting is y), then the text, or in the
// export mode the CRS (a u32, 0 none), a byte of text length and the
// text the export puts in a free field, then the points as pointsFrom
// takes them.
#pragma once

#include <optional>
#include <string>

#include "fuzz/point_checks.h"
#include "svjob/export_job.h"

namespace fuzz {

struct PointFileFormat {
    svjob::PointImport (*read)(std::string_view text, const svjob::PointReadOptions& options);
    std::string (*write)(const svjob::ExportJob& job, const std::string& freeText);
    // Without a crs a file says WGS 84 (a GeoJSON file), or nothing.
    std::optional<int> epsgByDefault;
    // A file's own roads are refused with a road given (GeoJSON), or they
    // stand and the road given is only for points without (LandXML).
    bool givenRoadIsEveryPoints;
};

inline void checkText(const PointFileFormat& format, std::string_view text,
                      std::optional<std::int16_t> road) {
    const svjob::PointImport read = format.read(text, {road, false, false});
    checkImport(text, read, format.givenRoadIsEveryPoints ? road : std::nullopt);
    check(!read.fileEpsg || (*read.fileEpsg >= 1 && *read.fileEpsg <= 999'999'999),
          "a file's EPSG code is from 1 to 999999999");
    const svjob::PointImport swapped = format.read(text, {road, false, true});
    check(swapped.ok == read.ok && swapped.badLine == read.badLine &&
              swapped.records.size() == read.records.size(),
          "the job's axes do not change what is refused");
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        PointRecord turned = swapped.records[i];
        turned.setX(swapped.records[i].y());
        turned.setY(swapped.records[i].x());
        check(bytesOf(turned) == bytesOf(read.records[i]),
              "the job's axes swap only easting and northing");
    }
}

inline void checkExport(const PointFileFormat& format, Input& in, bool eastingIsY) {
    svjob::ExportJob job;
    const std::uint32_t code = in.u32() % 1'000'000'000u;
    if (code != 0) job.crs.epsg = static_cast<int>(code);
    job.crs.eastingIsY = eastingIsY;
    const std::string freeText(in.take(in.byte()));
    job.records = pointsFrom(in);
    if (job.records.empty()) return;
    const std::string text = format.write(job, freeText);
    const svjob::PointImport read = format.read(text, {std::nullopt, true, eastingIsY});
    check(read.ok, "an exported job reads back");
    check(sameRecords(read.records, job.records), "exported points read back byte for byte");
    check(read.fileEpsg == (job.crs.epsg ? job.crs.epsg : format.epsgByDefault),
          "an exported job's CRS reads back");
}

inline int checkPointFile(const PointFileFormat& format, const std::uint8_t* data,
                          std::size_t size) {
    Input in(data, size);
    const std::uint8_t mode = in.byte();
    std::optional<std::int16_t> road;
    if (mode & 2u) road = static_cast<std::int16_t>(in.u16());
    if (mode & 1u) {
        checkExport(format, in, (mode & 4u) != 0);
    } else {
        checkText(format, in.rest(), road);
    }
    return 0;
}

}  // namespace fuzz
