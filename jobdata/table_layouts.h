// The three kinds of table of the job: their file names, storage, and the
// heading, width, print format and type of every column. The programs lay
// out their editors from these, and other tools read the files by them.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "jobdata/table_format_types.h"

// The columns of the skew table: one row is one skew cross-section.
constexpr std::int16_t SKEW_COL_CHAINAGE = 0;  // chainage of the section (double)
constexpr std::int16_t SKEW_COL_LEFT = 1;      // left point number (16-bit unsigned)
constexpr std::int16_t SKEW_COL_CENTRE = 2;    // centre point number
constexpr std::int16_t SKEW_COL_RIGHT = 3;     // right point number
constexpr std::int16_t SKEW_COL_BAND = 4;      // band width (double)
constexpr std::int16_t SKEW_COLUMNS = 5;

struct ColumnLayout {
    const char* heading;  // as the editor heads the column
    std::int16_t width;   // characters on screen
    const char* format;   // printf format of a cell
    ColumnType type;
};

struct TableLayout {
    const char* title;        // the editor's title line
    const char* namePattern;  // the file name: the road formatted by it
    const char* storage;      // "ascii" or "binary"
    std::span<const ColumnLayout> columns;
};

inline constexpr std::array<ColumnLayout, SKEW_COLUMNS> SKEW_TABLE_COLUMNS = {{
    {"Chainage", 15, "%15.3f", COL_DOUBLE},
    {"Left Pt", 14, "%14u", COL_UNSIGNED},
    {"Center Pt", 14, "%14u", COL_UNSIGNED},
    {"Right Pt", 14, "%14u", COL_UNSIGNED},
    {"Band Width", 14, "%14.3f", COL_DOUBLE},
}};

inline constexpr std::array<ColumnLayout, 4> SNAP_TABLE_COLUMNS = {{
    {"From Chainage", 18, "%15.3f", COL_DOUBLE},
    {"To Chainage", 18, "%15.3f", COL_DOUBLE},
    {"Interval", 18, "%15.3f", COL_DOUBLE},
    {"Band Width", 18, "%15.3f", COL_DOUBLE},
}};

inline constexpr std::array<ColumnLayout, 3> EXTRA_TABLE_COLUMNS = {{
    {"From Chainage", 25, "%15.3f", COL_DOUBLE},
    {"To Chainage", 24, "%15.3f", COL_DOUBLE},
    {"Chainage Interval", 24, "%15.3f", COL_DOUBLE},
}};

// skew_sections: skewN, skew-1 for all roads; the library's default storage.
inline constexpr TableLayout SKEW_TABLE = {"Skew Sections Program", "skew%1d", "ascii",
                                           SKEW_TABLE_COLUMNS};
// snap_chainages: snapN.
inline constexpr TableLayout SNAP_TABLE = {"Snap Chainages Table", "snap%1d", "binary",
                                           SNAP_TABLE_COLUMNS};
// extra_chainages: lsextNNN.
inline constexpr TableLayout EXTRA_TABLE = {"Extra Chainages Table", "lsext%03d", "ascii",
                                            EXTRA_TABLE_COLUMNS};

// The column type codes of a layout, in column order.
std::vector<int> columnTypes(const TableLayout& layout);
