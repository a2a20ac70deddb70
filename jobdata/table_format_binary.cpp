// Encodes and decodes the "binary" table file (see table_format_binary.h).
#include "jobdata/table_format_binary.h"

#include <bit>
#include <cstdint>

#include "jobdata/crc32.h"
#include "jobdata/little_endian.h"
#include "jobdata/table_format_types.h"

namespace kyt {
namespace {

// Turns typed rows into a checksummed byte string and back. Both directions walk the cells row by
// row, and cellSize, putCell and getCell must agree on the width of each type, or the decoder
// loses its place. The decoder settles the signature, version, columns, row count, exact length
// and checksum before it touches the caller's rows.
constexpr std::string_view MAGIC = "KYTB";
constexpr std::uint16_t VERSION = 1;

size_t cellSize(int type) {
    // Any code other than COL_UNSIGNED is treated as a double, here as in putCell and getCell.
    return type == COL_UNSIGNED ? 2 : 8;
}

size_t rowSize(const std::vector<int>& types) {
    size_t size = 0;
    for (int type : types) size += cellSize(type);
    return size;
}

void putCell(std::string& out, int type, const TableCell& cell) {
    if (type == COL_UNSIGNED) {
        appendLittleEndian<2>(out, cell.u);
        return;
    }
    // The bit pattern is stored rather than a converted number, so -0.0 keeps its sign.
    appendLittleEndian<8>(out, std::bit_cast<std::uint64_t>(cell.d));
}

TableCell getCell(std::string_view in, size_t pos, int type) {
    TableCell cell;
    if (type == COL_UNSIGNED) {
        cell.u = static_cast<std::uint16_t>(loadLittleEndian<2>(in, pos));
    } else {
        cell.d = std::bit_cast<double>(loadLittleEndian<8>(in, pos));
    }
    return cell;
}

bool fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

}  // namespace

std::string encodeBinary(const std::vector<int>& types, TableRowsView rows) {
    std::string out(MAGIC);
    appendLittleEndian<2>(out, VERSION);
    appendLittleEndian<2>(out, types.size());
    for (int type : types) appendLittleEndian<1>(out, static_cast<std::uint64_t>(type));
    appendLittleEndian<4>(out, rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TableRow& row = rows[i];
        for (size_t col = 0; col < types.size(); ++col) {
            putCell(out, types[col], col < row.size() ? row[col] : TableCell{});
        }
    }
    // The checksum is worked out before its own four bytes are appended, so it covers everything
    // ahead of them.
    appendLittleEndian<4>(out, crc32(out));
    return out;
}

bool decodeBinary(std::string_view bytes, const std::vector<int>& types,
                  std::vector<TableRow>& rows, std::string& error) {
    // For three columns this is 4 + 2 + 2 + 3 + 4 = 15: the row count starts at byte 11 and the
    // first cell at 15.
    const size_t header = MAGIC.size() + 2 + 2 + types.size() + 4;
    if (bytes.size() < MAGIC.size() || bytes.substr(0, MAGIC.size()) != MAGIC) {
        return fail(error, "not a binary table");
    }
    // From here on the loads up to the row count stay inside the bytes; the extra 4 is the
    // checksum.
    if (bytes.size() < header + 4) return fail(error, "cut short");
    if (loadLittleEndian<2>(bytes, 4) != VERSION) return fail(error, "unknown version");
    if (loadLittleEndian<2>(bytes, 6) != types.size()) return fail(error, "wrong columns");
    for (size_t col = 0; col < types.size(); ++col) {
        if (loadLittleEndian<1>(bytes, 8 + col) != static_cast<std::uint64_t>(types[col])) {
            return fail(error, "wrong columns");
        }
    }
    const std::uint64_t count = loadLittleEndian<4>(bytes, header - 4);
    // Bounding the count first keeps a damaged one from driving the size calculation and the
    // allocation below.
    if (count > static_cast<std::uint64_t>(MAX_TABLE_ROWS)) return fail(error, "too many rows");
    const size_t perRow = rowSize(types);
    // Two rows of double, unsigned, double take 18 bytes each, so the total is 15 + 36 + 4 = 55.
    const size_t total = header + static_cast<size_t>(count) * perRow + 4;
    if (bytes.size() < total) return fail(error, "cut short");
    if (bytes.size() > total) return fail(error, "extra bytes after the rows");
    const std::string_view body = bytes.substr(0, total - 4);
    if (loadLittleEndian<4>(bytes, total - 4) != crc32(body)) return fail(error, "bad checksum");
    // The first change to the caller's rows, so a refused input leaves them as they were.
    rows.assign(static_cast<size_t>(count), TableRow(types.size()));
    size_t pos = header;
    for (TableRow& row : rows) {
        for (size_t col = 0; col < types.size(); ++col) {
            row[col] = getCell(bytes, pos, types[col]);
            // No bounds check is needed, as the exact length was matched above; after the last
            // cell pos stands at the checksum.
            pos += cellSize(types[col]);
        }
    }
    return true;
}

}  // namespace kyt
