// Table kinds by file name, and their rows as CSV.
#include "svjob/table_kinds.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "jobdata/road.h"
#include "jobdata/table_format_name.h"
#include "svjob/number_text.h"

namespace svjob {
namespace {

// The CSV headers name the columns in the words of the programs' headings.
const TableKindInfo SKEW_INFO = {TableKind::Skew, "skew table",
                                 "chainage,left,centre,right,band_width", SKEW_TABLE};
// A layout member is a reference to the table in table_layouts.h, so the name pattern, storage and
// column types are read from there; only the header text is kept here and must follow the layout's
// column order.
const TableKindInfo SNAP_INFO = {TableKind::Snap, "snap chainages table",
                                 "from,to,interval,band_width", SNAP_TABLE};
const TableKindInfo EXTRA_INFO = {TableKind::Extra, "extra chainages table",
                                  "from_chainage,to_chainage,chainage_interval", EXTRA_TABLE};

struct NameRule {
    const TableKindInfo& info;
    const char* prefix;  // the name pattern's text before its number
    int lowestRoad;      // skew_sections has road 0 and the all-roads table -1
};

// No prefix is the start of another, so at most one rule can match a name and their order does not
// matter.
const NameRule NAME_RULES[] = {
    {SKEW_INFO, "skew", ALL_ROADS},
    {SNAP_INFO, "snap", 1},
    {EXTRA_INFO, "lsext", 1},
};

// Empty text counts as no number, which turns down a bare "skew" and the open end of "skew1.bad.".
bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The table's own name of a NAME.bad or NAME.bad.N file.
std::string_view withoutAsideSuffix(std::string_view name, bool& putAside) {
    putAside = false;
    // The last ".bad" decides: "skew1.bad.2" leaves ".2" as the rest and gives "skew1", while
    // "skew1.bad.x" comes back whole and later fails as a number.
    std::size_t bad = name.rfind(".bad");
    if (bad == std::string_view::npos) return name;
    std::string_view rest = name.substr(bad + 4);
    if (rest.empty() || (rest.front() == '.' && allDigits(rest.substr(1)))) {
        putAside = true;
        return name.substr(0, bad);
    }
    return name;
}

}  // namespace

const TableKindInfo& tableKindInfo(TableKind kind) {
    switch (kind) {
        case TableKind::Skew:
            return SKEW_INFO;
        case TableKind::Snap:
            return SNAP_INFO;
        case TableKind::Extra:
            // Extra leaves the switch for the return below it, so every path returns a reference
            // to a constant that outlives the call.
            break;
    }
    return EXTRA_INFO;
}

std::optional<TableName> tableNamed(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    bool putAside = false;
    name = withoutAsideSuffix(name, putAside);
    for (const NameRule& rule : NAME_RULES) {
        std::string_view prefix = rule.prefix;
        // On a name shorter than the prefix substr gives just what is there, so the comparison
        // fails without reading past the end.
        if (name.substr(0, prefix.size()) != prefix) continue;
        std::string_view number = name.substr(prefix.size());
        bool negative = !number.empty() && number.front() == '-';
        std::string_view digits = negative ? number.substr(1) : number;
        // Five digits at most keep stoi from throwing on overflow: 99999 still fits an int, and
        // the range check then sorts out the road.
        if (!allDigits(digits) || digits.size() > 5) continue;
        int road = std::stoi(std::string(digits)) * (negative ? -1 : 1);
        if (road < rule.lowestRoad || road > MAX_ROAD_NO) continue;
        // Only the very name the program gives this road: "skew01" is no table.
        if (kyt::formatTableName(rule.info.layout.namePattern, road) != name) continue;
        // For "jobs/skew12.bad" this is Skew, road 12, put aside.
        return TableName{rule.info.kind, road, putAside};
    }
    return std::nullopt;
}

TableLoad readTableFile(const std::string& path, const TableKindInfo& info) {
    return loadTableFile(path, storageNamed(info.layout.storage), columnTypes(info.layout));
}

std::string tableLoadProblem(const TableKindInfo& info, const TableLoad& load) {
    switch (load.status) {
        case TableLoadStatus::Missing:
            // A missing file is told by its status alone, so the text does not depend on
            // load.reason.
            return std::strerror(ENOENT);
        case TableLoadStatus::Damaged:
            return "a damaged " + std::string(info.description) + " (" + load.reason + ")";
        case TableLoadStatus::Loaded:
        case TableLoadStatus::Unreadable:
            break;
    }
    return load.reason;
}

std::string tableCsv(const TableKindInfo& info, const std::vector<kyt::TableRow>& rows) {
    std::string text = std::string(info.csvHeader) + "\n";
    const std::vector<int> types = columnTypes(info.layout);
    for (const kyt::TableRow& row : rows) {
        for (std::size_t col = 0; col < types.size(); ++col) {
            if (col > 0) text += ',';
            // The layout's types set the width: a short row is filled up with default cells and
            // surplus cells are dropped, so each line has as many fields as there are types.
            kyt::TableCell cell = col < row.size() ? row[col] : kyt::TableCell{};
            // The column's type picks the member of the cell to read; anything but COL_UNSIGNED is
            // taken as a double.
            text += types[col] == COL_UNSIGNED ? std::to_string(cell.u) : doubleText(cell.d);
        }
        text += '\n';
    }
    return text;
}

}  // namespace svjob
