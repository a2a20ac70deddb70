// Cell text for the table editor: a column's printf format checked and
// applied to one value, and the value fitted into the column's width.
#pragma once

#include <string>

namespace kyt {

// A print format taken apart: the text before and after its one conversion,
// and the conversion itself. Only formats that were checked are built.
struct CellFormat {
    std::string prefix, suffix;  // literal text, "%%" already turned into '%'
    std::string flags;           // any of "-+ #0"
    int width = -1;              // -1: none given
    int precision = -1;          // -1: none given
    char conversion = 'f';
};

// Checks a format for a column type (COL_DOUBLE or COL_UNSIGNED): exactly one
// conversion that fits the type (f F e E g G for doubles; u d i x X for
// unsigned), optional flags, width and precision of at most two digits each,
// no length modifier and no '*'. False when the format cannot be used.
bool parseCellFormat(const std::string& format, int columnType, CellFormat& out);

// The format the editor falls back on when a column's own cannot be used.
CellFormat defaultCellFormat(int columnType);

// The value printed by the format (an unsigned column's value is taken as
// a whole number 0..65535).
std::string applyCellFormat(const CellFormat& format, double value);

// The text fitted into `width` characters: right-aligned; a text that is
// too wide loses its blanks first, then shows as '*' characters.
std::string fitToWidth(const std::string& text, int width);

// The whole rule: the column's format (or the fallback) applied, then fitted.
std::string formatCell(const std::string& format, int columnType, double value, int width);

// The shortest text that reads back as the same value: what an edit of the
// cell starts from, so that storing it unchanged never loses digits.
std::string exactCellText(int columnType, double value);

}  // namespace kyt
