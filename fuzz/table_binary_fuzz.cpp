// The binary table format over any bytes and any rows: bytes that decode
// are exactly what their table encodes to, any rows encode to bytes that
// decode to them bit for bit, and any one byte changed in those bytes is
// refused.
//
// Input: a byte (bits 0-2 the column count, bit 7 the rows mode), a byte of
// column types, then the file's bytes, or in the rows mode a u32 naming the
// byte to change, a byte to change it by, and the cells' bytes.
#include <string>
#include <vector>

#include "fuzz/table_rows.h"
#include "jobdata/table_format_binary.h"

namespace {

void decodedBytesRoundTrip(std::string_view bytes, const std::vector<int>& types) {
    std::vector<kyt::TableRow> rows;
    std::string error;
    if (!kyt::decodeBinary(bytes, types, rows, error)) {
        fuzz::check(!error.empty(), "bytes that do not decode say why");
        return;
    }
    fuzz::check(kyt::encodeBinary(types, rows) == bytes,
                "a decoded table encodes to the very bytes it came from");
}

void rowsRoundTrip(fuzz::Input& in, const std::vector<int>& types) {
    const std::uint32_t changeAt = in.u32();
    const std::uint8_t change = in.byte();
    const std::vector<kyt::TableRow> rows = fuzz::rowsFrom(in, types);
    std::string bytes = kyt::encodeBinary(types, rows);
    std::vector<kyt::TableRow> decoded;
    std::string error;
    fuzz::check(kyt::decodeBinary(bytes, types, decoded, error),
                "any rows encode to bytes that decode");
    fuzz::check(fuzz::sameRows(types, rows, decoded, fuzz::Exactness::Bits),
                "encode, decode gives the rows back bit for bit");
    if (change == 0) return;
    bytes[changeAt % bytes.size()] = static_cast<char>(bytes[changeAt % bytes.size()] ^ change);
    fuzz::check(!kyt::decodeBinary(bytes, types, decoded, error), "a changed byte is refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const std::vector<int> types = fuzz::columnTypes(mode, in.byte());
    if (mode & 0x80) {
        rowsRoundTrip(in, types);
    } else {
        decodedBytesRoundTrip(in.rest(), types);
    }
    return 0;
}
