// One step of the job's history as bytes, without files.
//
// Every change of a job's file is a step: a command that rewrote records of
// the point database in place (the records' old bytes are kept), or a file
// replaced as a whole (a table save, an import of the point database: the
// old file is kept under a name of the history, see history_store.h). A
// step is one file that only grows: the command's header and its batches
// of before-images, later the after-images and marks of undo and redo.
//
// Layout, every number little-endian:
//   header: "JOBSTEP1", version (u16, 1), kind (u8: 1 records rewritten,
//           2 file replaced), flags (u8: bit 0 no file before the step),
//           time (i64, seconds since 1970 UTC), size before (u64), size
//           after (u64), device and inode before (u64 each; of a replaced
//           file, the old one), device and inode after (u64 each), CRC-32 of
//           the whole file before (u32) and after (u32) (a replaced file;
//           else 0), the lengths of the command text and of the file's name
//           in the job folder (u16 each), CRC-32 (u32) of these fixed bytes
//           (so a garbled length is told from a header cut short), the two
//           texts, CRC-32 (u32) of the header's bytes before it;
//   chunk:  tag (u8), payload length (u32), CRC-32 (u32) of these five
//           bytes, the payload, CRC-32 (u32) of the payload.
// Chunks:
//   'B' a batch of before-images: entries of record offset (u64) and the
//       record's 77 old bytes; written and fsynced before its records are
//       overwritten. An offset is a multiple of 77 below the size before.
//   'C' commit of the batch before it: CRC-32 of its records' new bytes
//       (u32) and its entry count (u32); written once those are durable.
//   'S' seal of the command: CRC-32 of the journaled records' bytes as the
//       command left them, in the order of their offsets (u32), and how many
//       records that is (u64). Undo checks the database against it.
//   'A' after-images (as 'B'), kept by the first undo for redo.
//   'D' after-images as changes of the earliest before-images, kept by the
//       first undo in place of 'A' (they are fewer bytes): for each record
//       the step journaled, in the order of their offsets, the first byte
//       that differs from its earliest image (u8), how many bytes from there
//       to the last that differs (u8), and their values after the step.
//   'M' mark (u8): 1 undo begun, 2 undone, 3 redo begun, 4 redone.
// Torn tail: a command or undo killed while it appended leaves a prefix of
// its last chunk (after-images, or their changes, not yet followed by a
// mark are torn too). Only bytes that end the file inside a chunk whose
// head (when whole) passes its CRC count as torn; a chunk that is whole but
// fails its CRC, a chunk head that fails its CRC, an entry no writer can
// have made or a count the entries do not reach is damage, and the step is
// refused whole.
//
// A step is decoded and applied a piece at a time from its file
// (StepSource): what is kept of it is its header, its marks and where its
// images lie (ImageSpan), so that memory does not grow with the step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobdata/undo_journal_format.h"

enum class StepKind : std::uint8_t { Records = 1, Replace = 2 };

// Where a step stands. Applied also after a redo.
enum class StepState : std::uint8_t { Applied = 0, UndoBegun = 1, Undone = 2, RedoBegun = 3 };
enum class StepMark : std::uint8_t { UndoBegun = 1, Undone = 2, RedoBegun = 3, Redone = 4 };

struct StepHeader {
    StepKind kind = StepKind::Records;
    bool noFileBefore = false;
    std::int64_t time = 0;
    std::uint64_t sizeBefore = 0;
    std::uint64_t sizeAfter = 0;
    DatabaseIdentity before;  // the file before the step (a replaced file's old one)
    DatabaseIdentity after;   // the file as the step left it
    std::uint32_t crcBefore = 0;
    std::uint32_t crcAfter = 0;
    std::string command;  // "skew_sections Run Snap"; at most 65535 bytes
    std::string file;     // "db.001", "skew7"
    bool operator==(const StepHeader&) const = default;
};

// A stretch of a step's images: where its first entry (offset and record)
// lies in the step's bytes, and how many entries follow one another there.
struct ImageSpan {
    std::uint64_t at = 0;
    std::uint64_t entries = 0;
    bool operator==(const ImageSpan&) const = default;
};

// A stretch of a step's after-image changes ('D'): where its payload lies,
// how long it is, and how many records' changes it holds.
struct ChangeSpan {
    std::uint64_t at = 0;
    std::uint64_t length = 0;
    std::uint64_t entries = 0;
    bool operator==(const ChangeSpan&) const = default;
};

// Adjacent records of the database: the first one's offset and how many.
struct RecordRun {
    std::uint64_t offset = 0;
    std::uint64_t records = 0;
    bool operator==(const RecordRun&) const = default;
};

// Where a step's bytes are read from: the step file a piece at a time, or
// its bytes in memory.
class StepSource {
public:
    virtual ~StepSource() = default;
    virtual std::uint64_t size() const = 0;
    // `count` bytes from `at` (all within size()) into `into`: 0 or the errno.
    virtual int read(std::uint64_t at, std::size_t count, char* into) = 0;
};

class MemoryStepSource final : public StepSource {
public:
    explicit MemoryStepSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    int read(std::uint64_t at, std::size_t count, char* into) override;

private:
    std::string bytes_;
};

struct DecodedStep {
    StepHeader header;
    // The images themselves, only when the decoder was asked to keep them.
    std::vector<BeforeImage> before;  // of every whole batch, in step order
    std::vector<BeforeImage> after;   // kept by undo, in the order of their offsets
    // Where the images lie, always.
    std::vector<ImageSpan> beforeSpans;    // the whole batches, in step order
    std::vector<ImageSpan> earliestSpans;  // each record once, its earliest image, by offset
    std::vector<ImageSpan> afterSpans;     // the after-images kept by undo ('A')
    std::vector<ChangeSpan> changeSpans;   // or the changes they are of ('D')
    std::uint64_t earliestCount = 0;       // the records the step journaled, each once
    std::uint64_t afterCount = 0;
    // The offsets of the earliest images as stretches of adjacent records,
    // when the batches are ascending and these are few (a few thousand);
    // else empty, and the offsets are read along earliestSpans.
    std::vector<RecordRun> earliestRuns;
    std::size_t batches = 0;
    std::size_t commits = 0;
    bool sealed = false;
    std::uint32_t sealCrc = 0;
    std::uint64_t sealRecords = 0;
    StepState state = StepState::Applied;
    std::size_t marks = 0;
    std::size_t validLength = 0;  // the bytes up to the torn tail
    std::size_t tornBytes = 0;
};

enum class StepDecode {
    Whole,       // the header and every chunk after it checked (a torn tail aside)
    Incomplete,  // the header itself is cut short: a step that never began
    Damaged,     // `error` says what
    Unreadable,  // a read of the source failed: `error` is the errno text
};

std::string encodeStepHeader(const StepHeader& header);
// One chunk with its head and CRCs.
std::string encodeStepChunk(char tag, std::string_view payload);
// The same chunk in three pieces, head, payload and tail, for a payload too
// large to copy: its tag, length and their CRC; the payload's CRC.
std::string stepChunkHead(char tag, std::size_t length);
std::string stepChunkTail(std::string_view payload);
// The payload of a commit, a seal, a mark.
std::string commitPayload(std::uint32_t afterCrc, std::uint32_t count);
std::string sealPayload(std::uint32_t crc, std::uint64_t records);
std::string markPayload(StepMark mark);
// A batch's sealed bytes (undo_journal_format.h) as a 'B' or 'A' chunk;
// empty for a batch without entries. imagesPayload: the chunk's payload
// alone (a view into the batch).
std::string imagesChunk(char tag, std::string_view sealedBatch);
std::string_view imagesPayload(std::string_view sealedBatch);
std::string imagesChunk(char tag, const std::vector<BeforeImage>& images);
// One record's entry of a 'D' payload, how `after` differs from
// `earliest`, written at `out` (room for MOST_AFTER_CHANGE bytes): how many
// bytes it takes.
constexpr std::size_t MOST_AFTER_CHANGE = 2 + POINT_RECORD_SIZE;
std::size_t writeAfterChange(char* out, const unsigned char* earliest, const unsigned char* after);

// Decodes a step a piece at a time, keeping its images when `keepImages`
// (else only their spans). A step whose batches journal records in
// ascending order, each once (every command's scan), is decoded in memory
// that does not grow with it; for any other the earliest image of each
// record is found through an index of 16 bytes per image.
StepDecode decodeStep(StepSource& source, DecodedStep& step, std::string& error, bool keepImages);
// The same of bytes in memory, keeping the images.
StepDecode decodeStep(std::string_view bytes, DecodedStep& step, std::string& error);

// One image as a cursor gives it: valid until the cursor moves on.
struct ImageEntry {
    std::uint64_t offset = 0;
    const unsigned char* bytes = nullptr;  // the record's 77 bytes
};

// A step's images along spans, one after another, read from the source a
// piece of some hundred KiB at a time.
class ImageCursor {
public:
    ImageCursor(StepSource& source, const std::vector<ImageSpan>& spans);
    // The next image; false at the end, or when a read failed (error()).
    bool next(ImageEntry& entry);
    // The next images, up to `most` of them as they lie in the step (an
    // entry is the offset, 8 bytes, then the record): `count` entries from
    // `entries`, fewer where a piece ends; valid until the cursor moves on.
    bool nextEntries(std::size_t most, const unsigned char*& entries, std::size_t& count);
    int error() const { return error_; }

private:
    bool fill();

    StepSource& source_;
    const std::vector<ImageSpan>& spans_;
    std::size_t span_ = 0;
    std::uint64_t taken_ = 0;  // entries of the span read into the piece so far
    std::string piece_;
    std::size_t at_ = 0;
    std::size_t held_ = 0;
    int error_ = 0;
};

// The entries of a step's 'D' chunks, one after another, read a piece at a
// time: each gives where a record's change starts, its length and bytes.
class ChangeReader {
public:
    ChangeReader(StepSource& source, const std::vector<ChangeSpan>& spans);
    // Lays the next record's change over `record` (its earliest image, 77
    // bytes), making it the after-image; false at the end, or when a read
    // failed (error()).
    bool next(unsigned char* record);
    int error() const { return error_; }

private:
    bool fill(std::size_t need);

    StepSource& source_;
    const std::vector<ChangeSpan>& spans_;
    std::size_t span_ = 0;
    std::uint64_t read_ = 0;   // bytes of the span read into the piece so far
    std::uint64_t taken_ = 0;  // entries of the span taken so far
    std::string piece_;
    std::size_t at_ = 0;
    int error_ = 0;
};

// A step's after-images, one record after another in the order of their
// offsets, whichever way undo kept them ('A', or 'D' over the earliest
// before-images).
class AfterImageCursor {
public:
    AfterImageCursor(StepSource& source, const DecodedStep& step);
    bool next(ImageEntry& entry);
    int error() const;

private:
    bool changed_;
    ImageCursor images_;  // the after-images, or the earliest images the changes are of
    ChangeReader changes_;
    std::array<unsigned char, POINT_RECORD_SIZE> bytes_{};
};

// The records a step journaled, each once with its earliest before-image,
// in the order of their offsets.
std::vector<BeforeImage> earliestBeforeImages(const DecodedStep& step);
// The offsets of those records, in order, without copying their images.
std::vector<std::uint64_t> earliestOffsets(const DecodedStep& step);
