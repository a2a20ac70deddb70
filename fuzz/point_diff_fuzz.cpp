// svjob's comparison of two point databases over any two files: a file is
// equal to itself, two files are equal exactly when their bytes are, the
// comparison fed in pieces writes the lines the whole one gives, and every
// line is a CSV line of the header's five fields.
//
// Input: a u16 (the old file's length; the new file is the rest), a byte of
// records a piece, then the files' bytes.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "svjob/csv.h"
#include "svjob/point_diff.h"
#include "svjob/point_file.h"

namespace {

std::string streamedLines(const svjob::PointFile& before, const svjob::PointFile& after,
                          std::size_t piece, svjob::PointDiff& diff) {
    std::string text;
    svjob::StreamedDiff streamed(text);
    const std::span<const PointRecord> old(before.records), now(after.records);
    for (std::size_t at = 0; at < std::max(old.size(), now.size()); at += piece) {
        const auto part = [&](std::span<const PointRecord> records) {
            const std::size_t from = std::min(at, records.size());
            return records.subspan(from, std::min(piece, records.size() - from));
        };
        streamed.pieces(part(old), part(now));
    }
    diff = streamed.finish(before.fragment, after.fragment);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::size_t oldLength = in.u16();
    const std::size_t piece = in.byte() % 16 + 1;
    const std::string_view oldBytes = in.take(oldLength);
    const std::string_view newBytes = in.rest();

    fuzz::check(svjob::diffPointFiles(oldBytes, oldBytes).equal(), "a file equals itself");
    const svjob::PointDiff diff = svjob::diffPointFiles(oldBytes, newBytes);
    fuzz::check(diff.equal() == (oldBytes == newBytes), "files are equal when their bytes are");
    fuzz::check(diff.changedRecords <= std::min(diff.oldRecords, diff.newRecords),
                "only records in both are changed");
    fuzz::check(!svjob::diffSummary(diff).empty(), "a comparison is told");

    const std::string whole = svjob::diffCsv(diff.changes);
    svjob::PointDiff fed;
    const std::string lines =
        streamedLines(svjob::splitPointFile(oldBytes), svjob::splitPointFile(newBytes), piece, fed);
    fuzz::check(std::string(svjob::DIFF_CSV_HEADER) + "\n" + lines == whole,
                "the comparison in pieces writes the lines of the whole");
    fuzz::check(fed.linesWritten == diff.changes.size() &&
                    fed.changedRecords == diff.changedRecords &&
                    fed.oldRecords == diff.oldRecords && fed.newRecords == diff.newRecords &&
                    fed.fragmentsDiffer == diff.fragmentsDiffer,
                "the comparison in pieces counts what the whole does");
    std::vector<std::string> fields;
    for (const std::string_view line : svjob::textLines(whole)) {
        if (line.empty()) continue;
        fuzz::check(svjob::splitCsvLine(line, fields) && fields.size() == 5,
                    "every line of the comparison is a CSV line of five fields");
    }
    return 0;
}
