// Two point databases compared record by record: every field that differs,
// the reserved bytes, records added or missing at the end, and the trailing
// fragments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/pointdb.h"

namespace svjob {

// One line of the comparison. `record` counts from 0 in file order; `point`
// is the point number of the record (the old one's when both have it). A
// fragment's line has neither.
struct FieldChange {
    std::string record;
    std::string point;
    std::string field;  // point, x, y, road, chainage, offset, reserved@N, record, fragment
    std::string oldText;
    std::string newText;
};

struct PointDiff {
    std::vector<FieldChange> changes;
    std::size_t oldRecords = 0;
    std::size_t newRecords = 0;
    std::size_t changedRecords = 0;  // records in both with some byte different
    bool fragmentsDiffer = false;
    std::size_t linesWritten = 0;  // changes written out as they were found, not kept
    bool equal() const { return changes.empty() && linesWritten == 0; }
};

// The changes of one record present in both databases. The fields are told
// in their text (shortest round-trip forms), a reserved area by its offset
// in the record and its bytes in hexadecimal. Fields are compared by their
// bytes, so also a change the text does not show (another NaN) is listed.
void diffRecord(std::size_t index, const PointRecord& before, const PointRecord& after,
                std::vector<FieldChange>& into);

// Records added at the end of NEW are told as "record,absent,present",
// records missing from it as "record,present,absent".
PointDiff diffPointFiles(std::string_view oldBytes, std::string_view newBytes);

inline constexpr const char* DIFF_CSV_HEADER = "record,point,field,old,new";
// The header and a line per change, each ending with LF.
std::string diffCsv(const std::vector<FieldChange>& changes);
// One change's line and its LF appended to `text`.
void appendDiffLine(std::string& text, const FieldChange& change);
void appendDiffLine(std::string& text, std::string_view record, std::string_view point,
                    std::string_view field, std::string_view oldText, std::string_view newText);

// The comparison of two databases fed a piece of records at a time from
// each (pieces of the same length but at the end of either): each line is
// appended to `text` as it is found, in the order diffPointFiles gives.
class StreamedDiff {
public:
    explicit StreamedDiff(std::string& text) : text_(text) {}
    void pieces(std::span<const PointRecord> before, std::span<const PointRecord> after);
    // After the last pieces: the fragments, and the counts of the whole.
    const PointDiff& finish(std::string_view oldFragment, std::string_view newFragment);

private:
    void add(const FieldChange& change);
    std::string& text_;
    PointDiff diff_;
};
// One line for people, without its line end: "equal (N records)" or what
// differs.
std::string diffSummary(const PointDiff& diff);

// The bytes as lowercase hexadecimal digits, two per byte.
std::string hexBytes(std::string_view bytes);

}  // namespace svjob
