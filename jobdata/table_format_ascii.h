// The "ascii" table file: encoding and decoding of its text, without files.
//
//   KYTABLES ascii 1
//   columns 3 double unsigned double
//   rows 2
//   0.1 7 -0
//   1e+300 65535 1234.567
//
// Doubles are written in the shortest text that reads back to the same
// double; infinities and NaN, which a program may store, as "inf", "-inf"
// and "nan" (a NaN keeps its sign, not its payload). Lines end with LF; a CR
// before the LF is accepted when reading. A text whose last line has no LF
// is taken as cut short.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "jobdata/table_format_types.h"

namespace kyt {

// Rows with fewer cells than there are types write 0 for the missing ones.
std::string encodeAscii(const std::vector<int>& types, TableRowsView rows);
inline std::string encodeAscii(const std::vector<int>& types, const std::vector<TableRow>& rows) {
    return encodeAscii(types, TableRowsView(rows));
}

// True when the text is a whole table of exactly these column types; the
// rows are then replaced. Otherwise false with a short reason in `error`
// (and `rows` unspecified).
bool decodeAscii(std::string_view text, const std::vector<int>& types, std::vector<TableRow>& rows,
                 std::string& error);

}  // namespace kyt
