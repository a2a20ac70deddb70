// Encodes and decodes the undo journal (see undo_journal_format.h).
#include "jobdata/undo_journal_format.h"

#include <algorithm>
#include <cstring>

#include "jobdata/crc32.h"
#include "jobdata/little_endian.h"

namespace {

constexpr std::string_view MAGIC = "PTDBUNDO";
constexpr std::uint16_t VERSION = 1;
constexpr std::size_t RECORD = POINT_RECORD_SIZE;
constexpr std::size_t ENTRY = 8 + RECORD;
// Magic, version and text length; then after the text: time, two sizes,
// device, inode and the CRC.
constexpr std::size_t HEADER_HEAD = MAGIC.size() + 2 + 2;
constexpr std::size_t HEADER_TAIL = 8 * 5 + 4;

using kyt::appendLittleEndian;
using kyt::loadLittleEndian;

template <typename Text>
void seal(Text& out, std::size_t from) {
    char crc[4];
    kyt::storeLittleEndian<4>(crc, kyt::crc32(std::string_view(out).substr(from)));
    out.append(crc, sizeof crc);
}

bool fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

// True when `bytes` starts with a whole, intact header; `length` is then
// its length.
bool decodeHeader(std::string_view bytes, JournalHeader& header, std::size_t& length,
                  std::string& error) {
    if (bytes.substr(0, MAGIC.size()) != MAGIC) return fail(error, "not an undo journal");
    if (bytes.size() < HEADER_HEAD) return fail(error, "cut short");
    if (loadLittleEndian<2>(bytes, MAGIC.size()) != VERSION) return fail(error, "unknown version");
    const std::size_t textLength = loadLittleEndian<2>(bytes, MAGIC.size() + 2);
    length = HEADER_HEAD + textLength + HEADER_TAIL;
    if (bytes.size() < length) return fail(error, "cut short");
    if (loadLittleEndian<4>(bytes, length - 4) != kyt::crc32(bytes.substr(0, length - 4))) {
        return fail(error, "bad checksum in the header");
    }
    header.command = std::string(bytes.substr(HEADER_HEAD, textLength));
    const std::size_t pos = HEADER_HEAD + textLength;
    header.time = static_cast<std::int64_t>(loadLittleEndian<8>(bytes, pos));
    header.sizeBefore = loadLittleEndian<8>(bytes, pos + 8);
    header.sizeAfter = loadLittleEndian<8>(bytes, pos + 16);
    header.database.device = loadLittleEndian<8>(bytes, pos + 24);
    header.database.inode = loadLittleEndian<8>(bytes, pos + 32);
    return true;
}

// The length of the whole, intact batch at the start of `bytes`, else 0.
std::size_t batchLength(std::string_view bytes) {
    if (bytes.size() < 4) return 0;
    const std::uint64_t count = loadLittleEndian<4>(bytes, 0);
    if (count == 0 || count > (bytes.size() - 4) / ENTRY) return 0;
    const std::size_t length = 4 + static_cast<std::size_t>(count) * ENTRY + 4;
    if (bytes.size() < length) return 0;
    if (loadLittleEndian<4>(bytes, length - 4) != kyt::crc32(bytes.substr(0, length - 4))) return 0;
    return length;
}

}  // namespace

std::string undoJournalPath(const std::string& databasePath) {
    return databasePath + ".undo";
}

std::string encodeJournalHeader(const JournalHeader& header) {
    std::string out(MAGIC);
    appendLittleEndian<2>(out, VERSION);
    const std::string_view text = std::string_view(header.command).substr(0, 0xFFFF);
    appendLittleEndian<2>(out, text.size());
    out += text;
    appendLittleEndian<8>(out, static_cast<std::uint64_t>(header.time));
    appendLittleEndian<8>(out, header.sizeBefore);
    appendLittleEndian<8>(out, header.sizeAfter);
    appendLittleEndian<8>(out, header.database.device);
    appendLittleEndian<8>(out, header.database.inode);
    seal(out, 0);
    return out;
}

// The four bytes for the count are there from the start, so entries begin at 4 and the count can
// be filled in last.
JournalBatch::JournalBatch() : bytes_(4, '\0') {}

void JournalBatch::reserve(std::size_t images) {
    bytes_.reserve(4 + images * ENTRY + 4);
}

void JournalBatch::clear() {
    bytes_.resize(4);
    sealed_ = false;
    records_ = false;
}

// Takes the CRC off again before the batch changes.
void JournalBatch::unseal() {
    if (sealed_) bytes_.resize(bytes_.size() - 4);
    sealed_ = false;
}

void JournalBatch::add(std::uint64_t offset, const unsigned char* bytes, std::size_t length) {
    unseal();
    // One entry: the offset, little-endian, then the bytes,
    // put straight into place (the zeros pad a fragment). A whole record is
    // copied with a length fixed at compile time: a few moves, not a call.
    const std::size_t at = bytes_.size();
    bytes_.resize(at + ENTRY);
    char* entry = bytes_.data() + at;
    kyt::storeLittleEndian<8>(entry, offset);
    if (length >= RECORD) {
        std::memcpy(entry + 8, bytes, RECORD);
    } else {
        std::memcpy(entry + 8, bytes, length);
    }
}

std::size_t JournalBatch::size() const {
    if (records_) return 0;
    return (bytes_.size() - 4 - (sealed_ ? 4 : 0)) / ENTRY;
}

void JournalBatch::keepWithin(std::uint64_t databaseSize) {
    unseal();
    std::size_t kept = 4;
    for (std::size_t at = 4; at < bytes_.size(); at += ENTRY) {
        if (loadLittleEndian<8>(bytes_, at) + RECORD > databaseSize) continue;
        if (kept != at) bytes_.replace(kept, ENTRY, bytes_, at, ENTRY);
        kept += ENTRY;
    }
    bytes_.resize(kept);
}

std::string_view JournalBatch::sealed() {
    if (empty()) return {};
    if (!sealed_) {
        const std::uint64_t count = size();
        kyt::storeLittleEndian<4>(bytes_.data(), count);
        seal(bytes_, 0);
        sealed_ = true;
    }
    return bytes_;
}

std::string_view JournalBatch::entries() const {
    return std::string_view(bytes_).substr(4, size() * ENTRY);
}

unsigned char* JournalBatch::recordsInPlace() {
    unseal();
    const std::size_t count = size();
    char* records = bytes_.data() + 4;
    // Each record moves down to its place, never over one not moved yet.
    for (std::size_t i = 0; i < count; ++i) {
        std::memmove(records + i * RECORD, records + i * ENTRY + 8, RECORD);
    }
    records_ = true;
    return reinterpret_cast<unsigned char*>(records);
}

std::string encodeJournalBatch(std::span<const BeforeImage> images) {
    JournalBatch batch;
    batch.reserve(images.size());
    for (const BeforeImage& image : images) batch.add(image.offset, image.bytes.data());
    // Copied out, because the view points into the local batch.
    return std::string(batch.sealed());
}

bool decodeJournal(std::string_view bytes, DecodedJournal& journal, std::string& error) {
    journal = DecodedJournal{};
    std::size_t pos = 0;
    if (!decodeHeader(bytes, journal.header, pos, error)) return false;
    for (;;) {
        const std::size_t length = batchLength(bytes.substr(pos));
        if (length == 0) {
            // Only a batch cut short by the file's end is a torn tail; one
            // that is whole and fails its checksum, or counts no entry, is
            // damage, and nothing of the journal is used.
            const std::string_view rest = bytes.substr(pos);
            if (rest.size() < 4) break;
            const std::uint64_t count = loadLittleEndian<4>(rest, 0);
            if (count == 0) return fail(error, "a batch of no records");
            if (count <= (rest.size() - 4) / ENTRY && rest.size() >= 4 + count * ENTRY + 4) {
                return fail(error, "bad checksum in a batch");
            }
            // Cut short: a tail only when what there is of it reads as the
            // entries a command writes (a garbled count of a batch before
            // the last would take in CRCs and counts).
            for (std::size_t at = 4; at + ENTRY <= rest.size(); at += ENTRY) {
                const std::uint64_t offset = loadLittleEndian<8>(rest, at);
                if (offset % RECORD != 0 || offset >= journal.header.sizeBefore) {
                    return fail(error, "a batch cut short that is not the journal's end");
                }
            }
            break;
        }
        const std::size_t count = (length - 8) / ENTRY;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = pos + 4 + i * ENTRY;
            BeforeImage image;
            image.offset = loadLittleEndian<8>(bytes, at);
            if (image.offset % RECORD != 0 || image.offset >= journal.header.sizeBefore) {
                return fail(error, "a record outside the database");
            }
            std::memcpy(image.bytes.data(), bytes.data() + at + 8, RECORD);
            journal.images.push_back(image);
        }
        ++journal.batches;
        pos += length;
    }
    journal.tornBytes = bytes.size() - pos;
    return true;
}
