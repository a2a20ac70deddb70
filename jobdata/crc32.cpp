// CRC-32 (polynomial 0xEDB88320): the undo journal checksums every
// before-image it writes, so the checksum is on the path of every database
// command. Where the processor has instructions for it, long stretches go
// through its fastest fold (crc32_fold.h); the rest goes eight bytes at a
// time through tables ("slicing by 8"). Both give the bitwise CRC.
#include "jobdata/crc32.h"

#include <array>
#include <cstddef>

#include "jobdata/crc32_fold.h"

namespace kyt {
namespace {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// tables[0] is the classic byte table; tables[k][n] is the CRC of byte n
// followed by k zero bytes, so eight table look-ups advance eight bytes.
constexpr CrcTables makeTables() {
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t n = 0; n < 256; ++n) {
            const std::uint32_t previous = tables[k - 1][n];
            tables[k][n] = tables[0][previous & 0xFFu] ^ (previous >> 8);
        }
    }
    return tables;
}

constexpr CrcTables CRC_TABLES = makeTables();

std::uint32_t byteAt(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

// The running value `c` carried over `bytes` eight bytes at a time.
std::uint32_t sliceBy8(std::uint32_t c, std::string_view bytes) {
    const auto& t = CRC_TABLES;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        // The first four bytes, little-endian, fold into the running value.
        const std::uint32_t low = c ^ (byteAt(bytes, i) | byteAt(bytes, i + 1) << 8 |
                                       byteAt(bytes, i + 2) << 16 | byteAt(bytes, i + 3) << 24);
        c = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
            t[4][low >> 24] ^ t[3][byteAt(bytes, i + 4)] ^ t[2][byteAt(bytes, i + 5)] ^
            t[1][byteAt(bytes, i + 6)] ^ t[0][byteAt(bytes, i + 7)];
    }
    for (; i < bytes.size(); ++i) c = t[0][(c ^ byteAt(bytes, i)) & 0xFFu] ^ (c >> 8);
    return c;
}

// The CRC after `previous` and `bytes`, the fold (if any) taking what it can.
std::uint32_t crc32Folding(const CrcFold* fold, std::uint32_t previous, std::string_view bytes) {
    std::uint32_t c = previous ^ 0xFFFFFFFFu;
    if (fold != nullptr) bytes.remove_prefix(fold->carry(c, bytes.data(), bytes.size()));
    return sliceBy8(c, bytes) ^ 0xFFFFFFFFu;
}

}  // namespace

std::uint32_t crc32Portable(std::string_view bytes) {
    return sliceBy8(0xFFFFFFFFu, bytes) ^ 0xFFFFFFFFu;
}

std::uint32_t crc32(std::string_view bytes) {
    return crc32(0, bytes);
}

std::uint32_t crc32(std::uint32_t previous, std::string_view bytes) {
    static const CrcFold* const fastest = crcFolds().empty() ? nullptr : crcFolds().data();
    return crc32Folding(fastest, previous, bytes);
}

std::size_t crc32FormCount() {
    return crcFolds().size() + 1;
}

const char* crc32FormName(std::size_t form) {
    return form < crcFolds().size() ? crcFolds()[form].name : "tables";
}

std::uint32_t crc32InForm(std::size_t form, std::uint32_t previous, std::string_view bytes) {
    return crc32Folding(form < crcFolds().size() ? &crcFolds()[form] : nullptr, previous, bytes);
}

}  // namespace kyt
