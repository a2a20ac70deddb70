// Record-by-record comparison of two point databases.
#include "svjob/point_diff.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "svjob/csv.h"
#include "svjob/number_text.h"
#include "svjob/point_file.h"

namespace svjob {
namespace {

// A field's text written into `room` (64 characters), as a view of it.
using FieldText = std::string_view (*)(const PointRecord&, char* room);

// One entry of the comparison table: `area` picks the bytes that decide whether the field changed,
// while `text` only makes what is shown for it.
struct NamedField {
    const char* name;
    RecordArea area;
    FieldText text;
};

// The view points into `room` and has no terminating zero, so it holds only until `room` is
// written again.
template <typename Number>
std::string_view wholeText(Number value, char* room) {
    return {room, static_cast<std::size_t>(std::to_chars(room, room + 64, value).ptr - room)};
}

// Number picks the overload of shortestChars, so a float gets the shortest text of a float and not
// the longer one of its value as a double.
template <typename Number>
std::string_view shortestText(Number value, char* room) {
    return {room, static_cast<std::size_t>(shortestChars(room, room + 64, value) - room)};
}

// The order here is the order of the lines within a record.
const std::array<NamedField, 6> FIELDS = {{
    {"point", POINT_NO_AREA,
     [](const PointRecord& r, char* room) { return wholeText(r.pointNo(), room); }},
    {"x", X_AREA, [](const PointRecord& r, char* room) { return shortestText(r.x(), room); }},
    {"y", Y_AREA, [](const PointRecord& r, char* room) { return shortestText(r.y(), room); }},
    {"road", ROAD_NO_AREA,
     [](const PointRecord& r, char* room) { return wholeText(r.roadNo(), room); }},
    {"chainage", CHAINAGE_AREA,
     [](const PointRecord& r, char* room) { return shortestText(r.chainage(), room); }},
    {"offset", OFFSET_AREA,
     [](const PointRecord& r, char* room) { return shortestText(r.offset(), room); }},
}};

// A view into the record itself, which must outlive it. Comparing two such views compares raw
// bytes: 0.0 and -0.0 differ, and two NaNs with the same bits are equal.
std::string_view areaOf(const PointRecord& record, RecordArea area) {
    return std::string_view(reinterpret_cast<const char*>(record.bytes) + area.at, area.width);
}

}  // namespace

std::string hexBytes(std::string_view bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    // The unsigned type matters: a negative char would give a negative index after the shift. Byte
    // 0xa7 gives 10 and 7, so "a7".
    for (unsigned char byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

namespace {

// Each change of a record present in both, told to `told(field, old, new)`
// as the texts of its line, the fields then the reserved areas.
template <typename Told>
void eachChange(const PointRecord& before, const PointRecord& after, Told told) {
    // Two rooms, as the old and the new text are handed over together. The next field writes over
    // both, so `told` has to copy or write out its views before it returns.
    char oldRoom[64], newRoom[64];
    for (const NamedField& field : FIELDS) {
        if (areaOf(before, field.area) == areaOf(after, field.area)) continue;
        told(std::string_view(field.name), field.text(before, oldRoom), field.text(after, newRoom));
    }
    for (RecordArea area : RESERVED_AREAS) {
        std::string_view was = areaOf(before, area);
        std::string_view is = areaOf(after, area);
        if (was == is) continue;
        // The name and both hexadecimal texts are temporaries that live until `told` returns, the
        // same limit as for the rooms above.
        told("reserved@" + std::to_string(area.at), hexBytes(was), hexBytes(is));
    }
}

}  // namespace

void diffRecord(std::size_t index, const PointRecord& before, const PointRecord& after,
                std::vector<FieldChange>& into) {
    const std::string record = std::to_string(index);
    const std::string point = std::to_string(before.pointNo());
    eachChange(
        before, after, [&](std::string_view field, std::string_view was, std::string_view is) {
            // The views are copied into strings here because a FieldChange outlives the rooms they
            // point into.
            into.push_back({record, point, std::string(field), std::string(was), std::string(is)});
        });
}

// Records are paired by their position, not by point number, so one inserted at the front shows up
// as changes in the records after it wherever neighbours differ. With 5 old and 7 new records, 0
// to 4 are compared and 5 and 6 are told as added.
PointDiff diffPointFiles(std::string_view oldBytes, std::string_view newBytes) {
    const PointFile before = splitPointFile(oldBytes);
    const PointFile after = splitPointFile(newBytes);
    PointDiff diff;
    diff.oldRecords = before.records.size();
    diff.newRecords = after.records.size();
    const std::size_t common = std::min(diff.oldRecords, diff.newRecords);
    for (std::size_t i = 0; i < common; ++i) {
        // The size before the call tells whether the record added a line, so a record with three
        // changed fields still counts once.
        const std::size_t had = diff.changes.size();
        diffRecord(i, before.records[i], after.records[i], diff.changes);
        if (diff.changes.size() != had) ++diff.changedRecords;
    }
    for (std::size_t i = common; i < diff.oldRecords; ++i) {
        diff.changes.push_back({std::to_string(i), std::to_string(before.records[i].pointNo()),
                                "record", "present", "absent"});
    }
    for (std::size_t i = common; i < diff.newRecords; ++i) {
        diff.changes.push_back({std::to_string(i), std::to_string(after.records[i].pointNo()),
                                "record", "absent", "present"});
    }
    if (before.fragment != after.fragment) {
        diff.fragmentsDiffer = true;
        diff.changes.push_back(
            {"", "", "fragment", hexBytes(before.fragment), hexBytes(after.fragment)});
    }
    return diff;
}

// Only the old and new texts go through appendCsvField. Record, point and field are appended as
// they are, so they must hold no comma, quote or line end; the callers here pass digits, fixed
// names or nothing.
void appendDiffLine(std::string& text, std::string_view record, std::string_view point,
                    std::string_view field, std::string_view oldText, std::string_view newText) {
    text += record;
    text += ',';
    text += point;
    text += ',';
    text += field;
    text += ',';
    appendCsvField(text, oldText);
    text += ',';
    appendCsvField(text, newText);
    text += '\n';
}

void appendDiffLine(std::string& text, const FieldChange& change) {
    appendDiffLine(text, change.record, change.point, change.field, change.oldText, change.newText);
}

std::string diffCsv(const std::vector<FieldChange>& changes) {
    std::string text = std::string(DIFF_CSV_HEADER) + "\n";
    for (const FieldChange& change : changes) appendDiffLine(text, change);
    return text;
}

// The line goes to the text and is only counted; `changes` stays empty here, which is why equal()
// looks at linesWritten too.
void StreamedDiff::add(const FieldChange& change) {
    appendDiffLine(text_, change);
    ++diff_.linesWritten;
}

// `i` counts within the piece, and the totals so far give the number in the whole file: after 1000
// records, i = 5 is record 1005. Pieces of unequal length may only come last, since a later call
// would pair records of different positions.
void StreamedDiff::pieces(std::span<const PointRecord> before, std::span<const PointRecord> after) {
    const std::size_t common = std::min(before.size(), after.size());
    for (std::size_t i = 0; i < common; ++i) {
        // The lines written as they are found, no strings of their own; the
        // record's number and point number put into text at its first change.
        char recordRoom[64], pointRoom[64];
        std::string_view record, point;
        eachChange(before[i], after[i],
                   [&](std::string_view field, std::string_view was, std::string_view is) {
                       // An empty `record` means no change was found yet in this record, as
                       // wholeText gives at least one digit. So the numbers are made, and the
                       // record counted, once at most.
                       if (record.empty()) {
                           record = wholeText(diff_.oldRecords + i, recordRoom);
                           point = wholeText(before[i].pointNo(), pointRoom);
                           ++diff_.changedRecords;
                       }
                       appendDiffLine(text_, record, point, field, was, is);
                       ++diff_.linesWritten;
                   });
    }
    for (std::size_t i = common; i < before.size(); ++i) {
        add({std::to_string(diff_.oldRecords + i), std::to_string(before[i].pointNo()), "record",
             "present", "absent"});
    }
    for (std::size_t i = common; i < after.size(); ++i) {
        add({std::to_string(diff_.newRecords + i), std::to_string(after[i].pointNo()), "record",
             "absent", "present"});
    }
    // Raised only after the loops, which use the totals as the number of the piece's first record.
    diff_.oldRecords += before.size();
    diff_.newRecords += after.size();
}

// To be called once, after the last pieces: a second call with differing fragments would write
// their line again. The reference is to a member and holds as long as this object does.
const PointDiff& StreamedDiff::finish(std::string_view oldFragment, std::string_view newFragment) {
    if (oldFragment != newFragment) {
        diff_.fragmentsDiffer = true;
        add({"", "", "fragment", hexBytes(oldFragment), hexBytes(newFragment)});
    }
    return diff_;
}

std::string diffSummary(const PointDiff& diff) {
    // Without any line the two counts are the same, so naming one is enough.
    if (diff.equal()) return "equal (" + countedText(diff.oldRecords, "record") + ")";
    // With 10 records before, 12 after and one changed: "1 record changed, 2 records added (10
    // records before, 12 after)". When records were only added, the text starts with "0 records
    // changed".
    std::string text = countedText(diff.changedRecords, "record") + " changed";
    if (diff.newRecords > diff.oldRecords) {
        text += ", " + countedText(diff.newRecords - diff.oldRecords, "record") + " added";
    }
    if (diff.oldRecords > diff.newRecords) {
        text += ", " + countedText(diff.oldRecords - diff.newRecords, "record") + " missing";
    }
    if (diff.fragmentsDiffer) text += ", the trailing fragments differ";
    return text + " (" + countedText(diff.oldRecords, "record") + " before, " +
           std::to_string(diff.newRecords) + " after)";
}

}  // namespace svjob
