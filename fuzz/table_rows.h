// What the two table format targets share: column types and rows drawn
// from the input, and the comparison of decoded tables.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "jobdata/table_format_types.h"

namespace fuzz {

// 0 to 7 columns, each double or unsigned by one bit of the second byte.
inline std::vector<int> columnTypes(std::uint8_t count, std::uint8_t bits) {
    std::vector<int> types;
    for (int col = 0; col < count % 8; ++col) {
        types.push_back((bits >> col) & 1 ? COL_UNSIGNED : COL_DOUBLE);
    }
    return types;
}

// Rows made of the input's bytes: any double bits at all, NaNs and
// infinities included. At most the rows a table holds.
inline std::vector<kyt::TableRow> rowsFrom(Input& in, const std::vector<int>& types) {
    std::vector<kyt::TableRow> rows;
    while (!in.empty() && rows.size() < static_cast<std::size_t>(MAX_TABLE_ROWS)) {
        kyt::TableRow row(types.size());
        for (std::size_t col = 0; col < types.size(); ++col) {
            if (types[col] == COL_UNSIGNED) {
                row[col].u = in.u16();
            } else {
                const std::uint64_t bits = in.u64();
                std::memcpy(&row[col].d, &bits, sizeof bits);
            }
        }
        rows.push_back(row);
        if (types.empty()) in.byte();  // rows of no cells: one byte each
    }
    return rows;
}

inline std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// How exactly a format keeps a double: every bit, or every bit but a NaN's
// payload (a text format writes "nan" and "-nan").
enum class Exactness { Bits, NanSign };

inline bool sameDouble(double a, double b, Exactness exactness) {
    if (exactness == Exactness::NanSign && std::isnan(a) && std::isnan(b)) {
        return std::signbit(a) == std::signbit(b);
    }
    return bitsOf(a) == bitsOf(b);
}

inline bool sameRows(const std::vector<int>& types, const std::vector<kyt::TableRow>& a,
                     const std::vector<kyt::TableRow>& b, Exactness exactness) {
    if (a.size() != b.size()) return false;
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a[r].size() != types.size() || b[r].size() != types.size()) return false;
        for (std::size_t col = 0; col < types.size(); ++col) {
            const bool same = types[col] == COL_UNSIGNED
                                  ? a[r][col].u == b[r][col].u
                                  : sameDouble(a[r][col].d, b[r][col].d, exactness);
            if (!same) return false;
        }
    }
    return true;
}

}  // namespace fuzz
