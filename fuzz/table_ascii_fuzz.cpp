// The ascii table format over any text and any rows: a text that decodes
// encodes to a text that decodes to the same table and encodes to itself,
// and any rows encode to a text that decodes to them.
//
// Input: a byte (bits 0-2 the column count, bit 7 the rows mode), a byte of
// column types, then the text, or in the rows mode the cells' bytes.
#include <string>
#include <vector>

#include "fuzz/table_rows.h"
#include "jobdata/table_format_ascii.h"

namespace {

void decodedTextRoundTrips(std::string_view text, const std::vector<int>& types) {
    std::vector<kyt::TableRow> rows;
    std::string error;
    if (!kyt::decodeAscii(text, types, rows, error)) {
        fuzz::check(!error.empty(), "a text that does not decode says why");
        return;
    }
    const std::string encoded = kyt::encodeAscii(types, rows);
    std::vector<kyt::TableRow> again;
    fuzz::check(kyt::decodeAscii(encoded, types, again, error), "an encoded table decodes");
    fuzz::check(fuzz::sameRows(types, rows, again, fuzz::Exactness::NanSign),
                "decode, encode, decode gives the same table");
    fuzz::check(kyt::encodeAscii(types, again) == encoded, "an encoded text encodes to itself");
}

void rowsRoundTrip(fuzz::Input& in, const std::vector<int>& types) {
    const std::vector<kyt::TableRow> rows = fuzz::rowsFrom(in, types);
    std::vector<kyt::TableRow> decoded;
    std::string error;
    fuzz::check(kyt::decodeAscii(kyt::encodeAscii(types, rows), types, decoded, error),
                "any rows encode to a text that decodes");
    fuzz::check(fuzz::sameRows(types, rows, decoded, fuzz::Exactness::NanSign),
                "encode, decode gives the rows back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const std::vector<int> types = fuzz::columnTypes(mode, in.byte());
    if (mode & 0x80) {
        rowsRoundTrip(in, types);
    } else {
        decodedTextRoundTrips(in.rest(), types);
    }
    return 0;
}
