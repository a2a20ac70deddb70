// Table kinds by file name, and their rows as CSV.
#include "svjob/table_kinds.h"

#include <cstdio>

#include "kytables/table_file.h"
#include "kytables/table_format_name.h"
#include "svjob/number_text.h"

namespace svjob {
namespace {

const TableKindInfo SKEW_INFO = {
    TableKind::Skew,
    "skew table",
    "chainage,left,centre,right,band_width",
    false,
    {COL_DOUBLE, COL_UNSIGNED, COL_UNSIGNED, COL_UNSIGNED, COL_DOUBLE}};
const TableKindInfo SNAP_INFO = {TableKind::Snap,
                                 "snap chainages table",
                                 "from,to,interval,band_width",
                                 true,
                                 {COL_DOUBLE, COL_DOUBLE, COL_DOUBLE, COL_DOUBLE}};
const TableKindInfo EXTRA_INFO = {TableKind::Extra,
                                  "extra chainages table",
                                  "from_chainage,to_chainage,chainage_interval",
                                  false,
                                  {COL_DOUBLE, COL_DOUBLE, COL_DOUBLE}};

struct NameRule {
    TableKind kind;
    const char* prefix;
    const char* pattern;
    int lowestRoad;  // skew_sections has road 0 and the all-roads table -1
};

constexpr NameRule NAME_RULES[] = {
    {TableKind::Skew, "skew", "skew%1d", -1},
    {TableKind::Snap, "snap", "snap%1d", 1},
    {TableKind::Extra, "lsext", "lsext%03d", 1},
};
constexpr int HIGHEST_ROAD = 32000;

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
        if (name.substr(0, prefix.size()) != prefix) continue;
        std::string_view number = name.substr(prefix.size());
        bool negative = !number.empty() && number.front() == '-';
        std::string_view digits = negative ? number.substr(1) : number;
        if (!allDigits(digits) || digits.size() > 5) continue;
        int road = std::stoi(std::string(digits)) * (negative ? -1 : 1);
        if (road < rule.lowestRoad || road > HIGHEST_ROAD) continue;
        // Only the very name the program gives this road: "skew01" is no table.
        if (kyt::formatTableName(rule.pattern, road) != name) continue;
        return TableName{rule.kind, road, putAside};
    }
    return std::nullopt;
}

std::string tableCsv(const TableKindInfo& info, const std::vector<kyt::TableRow>& rows) {
    std::string text = std::string(info.csvHeader) + "\n";
    for (const kyt::TableRow& row : rows) {
        for (std::size_t col = 0; col < info.types.size(); ++col) {
            if (col > 0) text += ',';
            kyt::TableCell cell = col < row.size() ? row[col] : kyt::TableCell{};
            text += info.types[col] == COL_UNSIGNED ? std::to_string(cell.u) : doubleText(cell.d);
        }
        text += '\n';
    }
    return text;
}

}  // namespace svjob
