// Record-by-record comparison of two point databases.
#include "svjob/point_diff.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "svjob/csv.h"
#include "svjob/number_text.h"
#include "svjob/point_file.h"

namespace svjob {
namespace {

struct NamedField {
    const char* name;
    RecordArea area;
    std::string (*text)(const PointRecord&);
};

const std::array<NamedField, 6> FIELDS = {{
    {"point", POINT_NO_AREA, [](const PointRecord& r) { return std::to_string(r.pointNo()); }},
    {"x", X_AREA, [](const PointRecord& r) { return doubleText(r.x()); }},
    {"y", Y_AREA, [](const PointRecord& r) { return doubleText(r.y()); }},
    {"road", ROAD_NO_AREA, [](const PointRecord& r) { return std::to_string(r.roadNo()); }},
    {"chainage", CHAINAGE_AREA, [](const PointRecord& r) { return floatText(r.chainage()); }},
    {"offset", OFFSET_AREA, [](const PointRecord& r) { return floatText(r.offset()); }},
}};

std::string_view areaOf(const PointRecord& record, RecordArea area) {
    return std::string_view(reinterpret_cast<const char*>(record.bytes) + area.at, area.width);
}

}  // namespace

std::string hexBytes(std::string_view bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 15];
    }
    return text;
}

void diffRecord(std::size_t index, const PointRecord& before, const PointRecord& after,
                std::vector<FieldChange>& into) {
    const std::string record = std::to_string(index);
    const std::string point = std::to_string(before.pointNo());
    for (const NamedField& field : FIELDS) {
        if (areaOf(before, field.area) == areaOf(after, field.area)) continue;
        into.push_back({record, point, field.name, field.text(before), field.text(after)});
    }
    for (RecordArea area : RESERVED_AREAS) {
        std::string_view was = areaOf(before, area);
        std::string_view is = areaOf(after, area);
        if (was == is) continue;
        into.push_back(
            {record, point, "reserved@" + std::to_string(area.at), hexBytes(was), hexBytes(is)});
    }
}

PointDiff diffPointFiles(std::string_view oldBytes, std::string_view newBytes) {
    const PointFile before = splitPointFile(oldBytes);
    const PointFile after = splitPointFile(newBytes);
    PointDiff diff;
    diff.oldRecords = before.records.size();
    diff.newRecords = after.records.size();
    const std::size_t common = std::min(diff.oldRecords, diff.newRecords);
    for (std::size_t i = 0; i < common; ++i) {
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

void appendDiffLine(std::string& text, const FieldChange& change) {
    text += change.record;
    text += ',';
    text += change.point;
    text += ',';
    text += change.field;
    text += ',';
    text += csvField(change.oldText);
    text += ',';
    text += csvField(change.newText);
    text += '\n';
}

std::string diffCsv(const std::vector<FieldChange>& changes) {
    std::string text = std::string(DIFF_CSV_HEADER) + "\n";
    for (const FieldChange& change : changes) appendDiffLine(text, change);
    return text;
}

void StreamedDiff::add(const FieldChange& change) {
    appendDiffLine(text_, change);
    ++diff_.linesWritten;
}

void StreamedDiff::pieces(std::span<const PointRecord> before, std::span<const PointRecord> after) {
    const std::size_t common = std::min(before.size(), after.size());
    for (std::size_t i = 0; i < common; ++i) {
        diffRecord(diff_.oldRecords + i, before[i], after[i], changes_);
        if (changes_.empty()) continue;
        ++diff_.changedRecords;
        for (const FieldChange& change : changes_) add(change);
        changes_.clear();
    }
    for (std::size_t i = common; i < before.size(); ++i) {
        add({std::to_string(diff_.oldRecords + i), std::to_string(before[i].pointNo()), "record",
             "present", "absent"});
    }
    for (std::size_t i = common; i < after.size(); ++i) {
        add({std::to_string(diff_.newRecords + i), std::to_string(after[i].pointNo()), "record",
             "absent", "present"});
    }
    diff_.oldRecords += before.size();
    diff_.newRecords += after.size();
}

const PointDiff& StreamedDiff::finish(std::string_view oldFragment, std::string_view newFragment) {
    if (oldFragment != newFragment) {
        diff_.fragmentsDiffer = true;
        add({"", "", "fragment", hexBytes(oldFragment), hexBytes(newFragment)});
    }
    return diff_;
}

std::string diffSummary(const PointDiff& diff) {
    if (diff.equal()) return "equal (" + countedText(diff.oldRecords, "record") + ")";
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
