// The undo journal of the point database as bytes, without files.
//
// A command that rewrites records keeps, beside the database, the bytes
// every record had before the command, so the command can be taken back
// even when it was killed half-way. Constraints the layout serves:
//   - the journal only grows while the command runs: a header, then batches
//     of before-images, each batch written and fsynced before the records
//     it holds are overwritten in the database;
//   - a crash can cut the last batch anywhere: every batch carries its own
//     CRC-32, so a tail cut short is recognised and ignored, and the whole
//     batches before it still apply (their records may have been written;
//     the torn batch's records cannot have been); a whole batch that fails
//     its CRC is damage, and the journal is refused;
//   - the journal is applied only to the database it was made for, in the
//     size the command left it: the header names the file by device and
//     inode and gives both sizes;
//   - each record is journaled once, with its bytes from before the command.
//
// Layout, every number little-endian:
//   header: "PTDBUNDO", version (u16, 1), command text length (u16) and its
//           bytes, time (i64, seconds since 1970 UTC), database size before
//           the command (u64), database size as the command leaves it
//           (u64), device (u64), inode (u64), CRC-32 (u32) of the header's
//           bytes before it;
//   batch:  count N (u32, at least 1), N entries of record offset (u64) and
//           the record's 77 old bytes, CRC-32 (u32) of the batch's bytes
//           before it.
// An entry's offset is a multiple of 77 below the size before the command.
// An entry that holds a trailing fragment (fewer than 77 bytes before that
// size) is padded with zeros; undo cuts the padding with the file's size.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/large_room.h"
#include "jobdata/pointdb.h"

// The journal's file: the database's path with ".undo" added.
std::string undoJournalPath(const std::string& databasePath);

// Which file a journal belongs to.
struct DatabaseIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const DatabaseIdentity&) const = default;
};

struct JournalHeader {
    std::string command;  // e.g. "skew_sections Run Snap"; at most 65535 bytes
    std::int64_t time = 0;
    std::uint64_t sizeBefore = 0;
    std::uint64_t sizeAfter = 0;
    DatabaseIdentity database;
    bool operator==(const JournalHeader&) const = default;
};

// One record's bytes from before the command, and where they go back.
struct BeforeImage {
    std::uint64_t offset = 0;
    std::array<unsigned char, POINT_RECORD_SIZE> bytes{};
    bool operator==(const BeforeImage&) const = default;
};

std::string encodeJournalHeader(const JournalHeader& header);

// A batch of before-images in the journal's bytes, filled one image at a
// time while a scan rewrites records. Its memory is kept from one batch to
// the next, so a scan of the whole database allocates it once.
class JournalBatch {
public:
    JournalBatch();
    void reserve(std::size_t images);
    void clear();
    // A record's old bytes; fewer than a record's (a trailing fragment) are
    // padded with zeros.
    void add(std::uint64_t offset, const unsigned char* bytes,
             std::size_t length = POINT_RECORD_SIZE);
    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Leaves out the images of records that do not lie wholly within the
    // first `databaseSize` bytes.
    void keepWithin(std::uint64_t databaseSize);
    // The batch's bytes with its count and CRC, as they go to the journal;
    // valid until the batch is changed. An empty batch has no bytes.
    std::string_view sealed();
    // Its entries alone, one after another, without the count and the CRC
    // (none computed); valid until the batch is changed.
    std::string_view entries() const;
    // Once its bytes are where they go: the batch's room turned into its
    // records' bytes alone, one after another in its order (the offsets
    // dropped), for the caller to make the records' new bytes in. The
    // batch holds no entries then, until clear().
    unsigned char* recordsInPlace();

private:
    void unseal();

    // Room for the count, then the entries, then the CRC once sealed.
    std::basic_string<char, std::char_traits<char>, LargeRoomAllocator<char>> bytes_;
    bool sealed_ = false;
    bool records_ = false;  // turned into records (recordsInPlace)
};

// A batch of at least one before-image.
std::string encodeJournalBatch(std::span<const BeforeImage> images);

struct DecodedJournal {
    JournalHeader header;
    std::vector<BeforeImage> images;  // of the whole batches, in journal order
    std::size_t batches = 0;
    std::size_t tornBytes = 0;  // bytes after the last whole batch
};

// True when the bytes start with a whole header; the whole batches after it
// are taken up to one that the file's end cuts short (the torn tail of a
// killed command). False, with a short reason in `error`, when the header
// is not whole, a batch that is whole fails its checksum or counts no
// entry, or a checked batch holds an entry no command can have written.
bool decodeJournal(std::string_view bytes, DecodedJournal& journal, std::string& error);
