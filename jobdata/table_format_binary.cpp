// Encodes and decodes the "binary" table file (see table_format_binary.h).
#include "jobdata/table_format_binary.h"

#include <cstdint>
#include <cstring>

#include "jobdata/crc32.h"
#include "jobdata/table_format_types.h"

namespace kyt {
namespace {

// Turns table rows into one string of bytes and back, in memory only. Encoding appends the header,
// the cells and a checksum to a growing string; decoding reads the same layout at computed offsets
// and finishes its checks before it touches the caller's rows. Cells carry no separators, so the
// helpers that write, read and measure a cell must agree on its width.
constexpr std::string_view MAGIC = "KYTB";
constexpr std::uint16_t VERSION = 1;

void putLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// The caller must have checked that `bytes` bytes exist at `pos`. The cast to unsigned char keeps
// a byte above 0x7F from sign-extending over the higher bits. The bytes 2C 01 give 0x2C + 0x01 *
// 256 = 300.
std::uint64_t getLe(std::string_view in, size_t pos, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= std::uint64_t{static_cast<unsigned char>(in[pos + static_cast<size_t>(i)])}
                 << (8 * i);
    }
    return value;
}

size_t cellSize(int type) {
    return type == COL_UNSIGNED ? 2 : 8;
}

size_t rowSize(const std::vector<int>& types) {
    size_t size = 0;
    for (int type : types) size += cellSize(type);
    return size;
}

void putCell(std::string& out, int type, const TableCell& cell) {
    if (type == COL_UNSIGNED) {
        putLe(out, cell.u, 2);
        return;
    }
    std::uint64_t bits = 0;
    // Copies the bit pattern, so a double comes back exactly, with no rounding through text.
    std::memcpy(&bits, &cell.d, sizeof bits);
    putLe(out, bits, 8);
}

TableCell getCell(std::string_view in, size_t pos, int type) {
    TableCell cell;
    if (type == COL_UNSIGNED) {
        cell.u = static_cast<std::uint16_t>(getLe(in, pos, 2));
    } else {
        std::uint64_t bits = getLe(in, pos, 8);
        std::memcpy(&cell.d, &bits, sizeof bits);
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
    putLe(out, VERSION, 2);
    putLe(out, types.size(), 2);
    for (int type : types) putLe(out, static_cast<std::uint64_t>(type), 1);
    putLe(out, rows.size(), 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TableRow& row = rows[i];
        for (size_t col = 0; col < types.size(); ++col) {
            putCell(out, types[col], col < row.size() ? row[col] : TableCell{});
        }
    }
    // The argument is computed before putLe appends, so the checksum leaves out its own four
    // bytes, just as decodeBinary's `body` does.
    putLe(out, crc32(out), 4);
    return out;
}

bool decodeBinary(std::string_view bytes, const std::vector<int>& types,
                  std::vector<TableRow>& rows, std::string& error) {
    // Five columns give 4 + 2 + 2 + 5 + 4 = 17: the row count is at 13 and the first cell at 17.
    const size_t header = MAGIC.size() + 2 + 2 + types.size() + 4;
    if (bytes.size() < MAGIC.size() || bytes.substr(0, MAGIC.size()) != MAGIC) {
        return fail(error, "not a binary table");
    }
    // Makes the fixed-offset reads below stay inside the bytes.
    if (bytes.size() < header + 4) return fail(error, "cut short");
    if (getLe(bytes, 4, 2) != VERSION) return fail(error, "unknown version");
    if (getLe(bytes, 6, 2) != types.size()) return fail(error, "wrong columns");
    for (size_t col = 0; col < types.size(); ++col) {
        if (getLe(bytes, 8 + col, 1) != static_cast<std::uint64_t>(types[col])) {
            return fail(error, "wrong columns");
        }
    }
    const std::uint64_t count = getLe(bytes, header - 4, 4);
    // Checked before the count sizes anything, so a damaged count cannot ask for a huge
    // allocation.
    if (count > static_cast<std::uint64_t>(MAX_TABLE_ROWS)) return fail(error, "too many rows");
    const size_t perRow = rowSize(types);
    // Two rows of three unsigned and two double columns: 17 + 2 * 22 + 4 = 65 bytes.
    const size_t total = header + static_cast<size_t>(count) * perRow + 4;
    if (bytes.size() < total) return fail(error, "cut short");
    if (bytes.size() > total) return fail(error, "extra bytes after the rows");
    const std::string_view body = bytes.substr(0, total - 4);
    if (getLe(bytes, total - 4, 4) != crc32(body)) return fail(error, "bad checksum");
    // Reached only when every check has passed, so a failed decode leaves the caller's rows as
    // they were.
    rows.assign(static_cast<size_t>(count), TableRow(types.size()));
    size_t pos = header;
    for (TableRow& row : rows) {
        for (size_t col = 0; col < types.size(); ++col) {
            row[col] = getCell(bytes, pos, types[col]);
            pos += cellSize(types[col]);
        }
    }
    return true;
}

}  // namespace kyt
