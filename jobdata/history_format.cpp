// Encodes and decodes a step of the job's history (see history_format.h).
#include "jobdata/history_format.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <utility>

#include "jobdata/crc32.h"
#include "jobdata/file_system.h"
#include "jobdata/little_endian.h"

namespace {

constexpr std::string_view MAGIC = "JOBSTEP1";
constexpr std::uint16_t VERSION = 1;
constexpr std::size_t RECORD = POINT_RECORD_SIZE;
constexpr std::size_t ENTRY = 8 + RECORD;
constexpr std::size_t CHUNK_HEAD = 1 + 4 + 4;
// Entries read at a time from a step: 87 KiB, within the processor's cache.
constexpr std::size_t PIECE_ENTRIES = 1024;
constexpr std::size_t PIECE = PIECE_ENTRIES * ENTRY;
// A header's fixed part, before its two texts.
constexpr std::size_t FIXED_HEADER = MAGIC.size() + 2 + 1 + 1 + 8 * 7 + 4 * 2 + 2 + 2 + 4;

using kyt::appendLittleEndian;
using kyt::loadLittleEndian;

StepDecode damaged(std::string& error, const std::string& reason) {
    error = reason;
    return StepDecode::Damaged;
}

// Reads the header; `length` is then its length. Incomplete when the bytes
// end before it does.
StepDecode decodeHeader(std::string_view bytes, StepHeader& header, std::size_t& length,
                        std::string& error) {
    // The fixed part with the two text lengths, and its own CRC: a length
    // that is garbled is damage, never a header taken for one cut short.
    const std::size_t fixed = FIXED_HEADER;
    length = 0;
    if (bytes.size() < MAGIC.size()) {
        return MAGIC.substr(0, bytes.size()) == bytes ? StepDecode::Incomplete
                                                      : damaged(error, "not a step of the history");
    }
    if (bytes.substr(0, MAGIC.size()) != MAGIC) return damaged(error, "not a step of the history");
    if (bytes.size() < fixed) return StepDecode::Incomplete;
    if (loadLittleEndian<4>(bytes, fixed - 4) != kyt::crc32(bytes.substr(0, fixed - 4))) {
        return damaged(error, "bad checksum in the header");
    }
    std::size_t pos = MAGIC.size();
    if (loadLittleEndian<2>(bytes, pos) != VERSION) return damaged(error, "unknown version");
    const auto kind = static_cast<std::uint8_t>(loadLittleEndian<1>(bytes, pos + 2));
    const auto flags = static_cast<std::uint8_t>(loadLittleEndian<1>(bytes, pos + 3));
    pos += 4;
    header.time = static_cast<std::int64_t>(loadLittleEndian<8>(bytes, pos));
    header.sizeBefore = loadLittleEndian<8>(bytes, pos + 8);
    header.sizeAfter = loadLittleEndian<8>(bytes, pos + 16);
    header.before = {loadLittleEndian<8>(bytes, pos + 24), loadLittleEndian<8>(bytes, pos + 32)};
    header.after = {loadLittleEndian<8>(bytes, pos + 40), loadLittleEndian<8>(bytes, pos + 48)};
    header.crcBefore = static_cast<std::uint32_t>(loadLittleEndian<4>(bytes, pos + 56));
    header.crcAfter = static_cast<std::uint32_t>(loadLittleEndian<4>(bytes, pos + 60));
    const std::size_t commandLength = loadLittleEndian<2>(bytes, pos + 64);
    const std::size_t fileLength = loadLittleEndian<2>(bytes, pos + 66);
    pos = fixed;
    length = pos + commandLength + fileLength + 4;
    if (bytes.size() < length) return StepDecode::Incomplete;
    if (loadLittleEndian<4>(bytes, length - 4) != kyt::crc32(bytes.substr(0, length - 4))) {
        return damaged(error, "bad checksum in the header");
    }
    if (kind != 1 && kind != 2) return damaged(error, "unknown kind of step");
    if ((flags & ~1u) != 0) return damaged(error, "unknown flags");
    header.kind = static_cast<StepKind>(kind);
    header.noFileBefore = (flags & 1u) != 0;
    header.command = std::string(bytes.substr(pos, commandLength));
    header.file = std::string(bytes.substr(pos + commandLength, fileLength));
    return StepDecode::Whole;
}

// What a chunk's payload holds, learnt while its CRC is taken.
struct ChunkScan {
    std::uint64_t at = 0;  // where the payload starts in the step's bytes
    std::uint64_t length = 0;
    std::string start;  // the payload's first bytes (all of a commit, seal or mark)
    // Of images: every offset a record's within the limit, ascending, first and last.
    bool imagesValid = false;
    bool ascending = true;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::vector<BeforeImage> images;  // when kept
    // Of after-image changes: every one within its record, and how many.
    bool changesValid = false;
    std::uint64_t changes = 0;
};

// Whether undo kept the step's after-images, either way.
bool afterKept(const DecodedStep& step) {
    return !step.afterSpans.empty() || !step.changeSpans.empty();
}

// What the chunks so far allow next, as the decoder walks them.
struct Walk {
    std::size_t uncommitted = 0;  // entries of the last batch, when not committed
    bool afterComplete = false;
    std::size_t afterFrom = 0;  // where the first after-image chunk starts
    bool ascending = true;      // every before-image's offset above the one before it
    std::uint64_t beforeCount = 0;
    std::uint64_t last = 0;  // the offset of the last before-image
    bool earliestKnown = false;
    // The before-images' offsets as runs, while they are few enough.
    std::vector<RecordRun> runs;
    bool runsKept = true;
};

// The most runs of adjacent records a step keeps of its offsets: 128 KiB.
constexpr std::size_t MOST_RUNS = 8192;

void addRun(Walk& walk, std::uint64_t offset) {
    if (!walk.runsKept) return;
    RecordRun* last = walk.runs.empty() ? nullptr : &walk.runs.back();
    if (last != nullptr && offset == last->offset + last->records * RECORD) {
        ++last->records;
    } else if (walk.runs.size() < MOST_RUNS) {
        walk.runs.push_back({offset, 1});
    } else {
        walk.runsKept = false;
        walk.runs = std::vector<RecordRun>();
    }
}

// The spans of each record's earliest image, by offset: the batches
// themselves when they are ascending; else found through an index. 0 or
// the errno.
int findEarliest(StepSource& source, DecodedStep& step, Walk& walk) {
    if (walk.earliestKnown) return 0;
    walk.earliestKnown = true;
    if (walk.ascending) {
        step.earliestSpans = step.beforeSpans;
        step.earliestCount = walk.beforeCount;
        if (walk.runsKept) step.earliestRuns = std::move(walk.runs);
        return 0;
    }
    struct Place {
        std::uint64_t offset;
        std::uint64_t at;
    };
    std::vector<Place> places;
    places.reserve(static_cast<std::size_t>(walk.beforeCount));
    for (const ImageSpan& span : step.beforeSpans) {
        const std::vector<ImageSpan> one = {span};
        ImageCursor cursor(source, one);
        ImageEntry entry;
        for (std::uint64_t i = 0; cursor.next(entry); ++i) {
            places.push_back({entry.offset, span.at + i * ENTRY});
        }
        if (cursor.error() != 0) return cursor.error();
    }
    // A stable sort keeps a record's images in step order: the first is the earliest.
    std::stable_sort(places.begin(), places.end(),
                     [](const Place& a, const Place& b) { return a.offset < b.offset; });
    places.erase(std::unique(places.begin(), places.end(),
                             [](const Place& a, const Place& b) { return a.offset == b.offset; }),
                 places.end());
    step.earliestSpans.clear();
    for (const Place& place : places) {
        ImageSpan* last = step.earliestSpans.empty() ? nullptr : &step.earliestSpans.back();
        if (last != nullptr && last->at + last->entries * ENTRY == place.at) {
            ++last->entries;
        } else {
            step.earliestSpans.push_back({place.at, 1});
        }
    }
    step.earliestCount = places.size();
    return 0;
}

// Whether the after-images are of the records the before-images are, in
// the same order: 1 yes, 0 no, or minus the errno of a failed read.
int afterMatchesEarliest(StepSource& source, DecodedStep& step, Walk& walk) {
    if (const int error = findEarliest(source, step, walk); error != 0) return -error;
    if (step.earliestCount != step.afterCount) return 0;
    // Changes are of the earliest images, one after another: their offsets.
    if (!step.changeSpans.empty()) return 1;
    ImageCursor earliest(source, step.earliestSpans);
    ImageCursor after(source, step.afterSpans);
    ImageEntry one, other;
    while (earliest.next(one)) {
        if (!after.next(other)) break;
        if (one.offset != other.offset) return 0;
    }
    if (earliest.error() != 0 || after.error() != 0) {
        return -(earliest.error() != 0 ? earliest.error() : after.error());
    }
    return 1;
}

// Takes one checked chunk into `step`; false (with the reason) when no
// writer can have written it there, or a read failed (`readError`).
bool takeChunk(char tag, ChunkScan& chunk, StepSource& source, DecodedStep& step, Walk& walk,
               std::string& error, int& readError) {
    const bool records = step.header.kind == StepKind::Records;
    const std::string_view payload = chunk.start;
    switch (tag) {
        case 'B': {
            if (!records || step.sealed || afterKept(step) || step.marks > 0) break;
            if (!chunk.imagesValid) {
                error = "a record outside the database";
                return false;
            }
            const std::uint64_t entries = chunk.length / ENTRY;
            walk.ascending = walk.ascending && chunk.ascending &&
                             (walk.beforeCount == 0 || chunk.first > walk.last);
            walk.last = chunk.last;
            walk.beforeCount += entries;
            step.beforeSpans.push_back({chunk.at, entries});
            step.before.insert(step.before.end(), chunk.images.begin(), chunk.images.end());
            ++step.batches;
            walk.uncommitted = static_cast<std::size_t>(entries);
            return true;
        }
        case 'C':
            // The command's chunks (batches, commits, the seal) all come
            // before undo's after-images.
            if (!records || chunk.length != 8 || walk.uncommitted == 0 || afterKept(step)) break;
            if (loadLittleEndian<4>(payload, 4) != walk.uncommitted) {
                error = "a commit whose count the batch does not reach";
                return false;
            }
            walk.uncommitted = 0;
            ++step.commits;
            return true;
        case 'S': {
            if (!records || chunk.length != 12 || step.sealed || step.marks > 0 || afterKept(step))
                break;
            step.sealed = true;
            step.sealCrc = static_cast<std::uint32_t>(loadLittleEndian<4>(payload, 0));
            step.sealRecords = loadLittleEndian<8>(payload, 4);
            readError = findEarliest(source, step, walk);
            if (readError != 0) return false;
            if (step.earliestCount != step.sealRecords) {
                error = "a seal whose record count the batches do not reach";
                return false;
            }
            return true;
        }
        case 'A':
            if (!records || walk.afterComplete || !step.changeSpans.empty()) break;
            if (!chunk.imagesValid) {
                error = "an after-image outside the database";
                return false;
            }
            step.afterSpans.push_back({chunk.at, chunk.length / ENTRY});
            step.afterCount += chunk.length / ENTRY;
            step.after.insert(step.after.end(), chunk.images.begin(), chunk.images.end());
            return true;
        case 'D':
            if (!records || walk.afterComplete || !step.afterSpans.empty()) break;
            if (!chunk.changesValid) {
                error = "an after-image change outside its record";
                return false;
            }
            step.changeSpans.push_back({chunk.at, chunk.length, chunk.changes});
            step.afterCount += chunk.changes;
            return true;
        case 'M': {
            if (chunk.length != 1) break;
            const auto mark = static_cast<std::uint8_t>(payload[0]);
            if (mark < 1 || mark > 4) break;
            if (records && !walk.afterComplete) {
                // The after-images come whole before the first mark.
                const int same = afterMatchesEarliest(source, step, walk);
                if (same < 0) {
                    readError = -same;
                    return false;
                }
                if (same == 0) {
                    error = "after-images that do not match the before-images";
                    return false;
                }
                walk.afterComplete = true;
            }
            if (!records && (mark == 1 || mark == 3)) break;
            step.state = mark == 4 ? StepState::Applied : static_cast<StepState>(mark);
            ++step.marks;
            return true;
        }
        default:
            break;
    }
    error = std::string("a chunk out of place ('") + (tag >= 0x20 && tag < 0x7F ? tag : '?') + "')";
    return false;
}

// Reads a chunk's payload a piece at a time: its CRC, its first bytes, and
// of images what decoding needs. 0 or the errno.
int scanPayload(StepSource& source, char tag, std::uint64_t limit, bool keepImages,
                std::string& piece, ChunkScan& chunk, std::uint32_t& crc, Walk& walk) {
    const bool images = tag == 'B' || tag == 'A';
    chunk.imagesValid = images && chunk.length > 0 && chunk.length % ENTRY == 0;
    chunk.changesValid = tag == 'D' && chunk.length > 0;
    // A change's entry may be cut by a piece's end: where the walk of them is.
    bool startHeld = false;
    std::size_t start = 0;
    std::uint64_t skip = 0;
    crc = 0;
    for (std::uint64_t done = 0; done < chunk.length;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, chunk.length - done));
        piece.resize(n);
        if (const int error = source.read(chunk.at + done, n, piece.data()); error != 0) {
            return error;
        }
        crc = kyt::crc32(crc, piece);
        if (done == 0) chunk.start = piece.substr(0, std::min<std::size_t>(n, 16));
        // Pieces are whole entries: a piece is a multiple of them.
        for (std::size_t at = 0; chunk.imagesValid && at < n; at += ENTRY) {
            const std::uint64_t offset = loadLittleEndian<8>(piece, at);
            if (offset % RECORD != 0 || offset >= limit) {
                chunk.imagesValid = false;
                break;
            }
            if (done + at == 0)
                chunk.first = offset;
            else if (offset <= chunk.last)
                chunk.ascending = false;
            chunk.last = offset;
            // A chunk found out of place or damaged ends the decoding.
            if (tag == 'B') addRun(walk, offset);
            if (keepImages) {
                BeforeImage image;
                image.offset = offset;
                std::memcpy(image.bytes.data(), piece.data() + at + 8, RECORD);
                chunk.images.push_back(image);
            }
        }
        for (std::size_t at = 0; chunk.changesValid && at < n;) {
            if (skip > 0) {
                const auto passed = static_cast<std::size_t>(std::min<std::uint64_t>(skip, n - at));
                skip -= passed;
                at += passed;
                continue;
            }
            const auto byte = static_cast<unsigned char>(piece[at++]);
            if (!startHeld) {
                start = byte;
                startHeld = true;
                continue;
            }
            // Within the record; no change at all is written as none at 0.
            if (start + byte > RECORD || (byte == 0 && start != 0)) chunk.changesValid = false;
            startHeld = false;
            skip = byte;
            ++chunk.changes;
        }
        done += n;
    }
    if (startHeld || skip > 0) chunk.changesValid = false;
    return 0;
}

}  // namespace

std::string encodeStepHeader(const StepHeader& header) {
    std::string out(MAGIC);
    appendLittleEndian<2>(out, VERSION);
    appendLittleEndian<1>(out, static_cast<std::uint8_t>(header.kind));
    appendLittleEndian<1>(out, header.noFileBefore ? 1 : 0);
    appendLittleEndian<8>(out, static_cast<std::uint64_t>(header.time));
    appendLittleEndian<8>(out, header.sizeBefore);
    appendLittleEndian<8>(out, header.sizeAfter);
    appendLittleEndian<8>(out, header.before.device);
    appendLittleEndian<8>(out, header.before.inode);
    appendLittleEndian<8>(out, header.after.device);
    appendLittleEndian<8>(out, header.after.inode);
    appendLittleEndian<4>(out, header.crcBefore);
    appendLittleEndian<4>(out, header.crcAfter);
    const std::string_view command = std::string_view(header.command).substr(0, 0xFFFF);
    const std::string_view file = std::string_view(header.file).substr(0, 0xFFFF);
    appendLittleEndian<2>(out, command.size());
    appendLittleEndian<2>(out, file.size());
    appendLittleEndian<4>(out, kyt::crc32(out));
    out += command;
    out += file;
    appendLittleEndian<4>(out, kyt::crc32(out));
    return out;
}

std::string stepChunkHead(char tag, std::size_t length) {
    std::string out;
    out += tag;
    appendLittleEndian<4>(out, length);
    appendLittleEndian<4>(out, kyt::crc32(out));
    return out;
}

std::string stepChunkTail(std::string_view payload) {
    std::string out;
    appendLittleEndian<4>(out, kyt::crc32(payload));
    return out;
}

std::string encodeStepChunk(char tag, std::string_view payload) {
    std::string out = stepChunkHead(tag, payload.size());
    out.reserve(CHUNK_HEAD + payload.size() + 4);
    out += payload;
    out += stepChunkTail(payload);
    return out;
}

std::string commitPayload(std::uint32_t afterCrc, std::uint32_t count) {
    std::string out;
    appendLittleEndian<4>(out, afterCrc);
    appendLittleEndian<4>(out, count);
    return out;
}

std::string sealPayload(std::uint32_t crc, std::uint64_t records) {
    std::string out;
    appendLittleEndian<4>(out, crc);
    appendLittleEndian<8>(out, records);
    return out;
}

std::string markPayload(StepMark mark) {
    return std::string(1, static_cast<char>(mark));
}

std::string_view imagesPayload(std::string_view sealedBatch) {
    // The sealed batch: its count, the entries, its CRC.
    if (sealedBatch.size() < 8 + ENTRY) return {};
    return sealedBatch.substr(4, sealedBatch.size() - 8);
}

std::string imagesChunk(char tag, std::string_view sealedBatch) {
    const std::string_view payload = imagesPayload(sealedBatch);
    return payload.empty() ? std::string() : encodeStepChunk(tag, payload);
}

std::string imagesChunk(char tag, const std::vector<BeforeImage>& images) {
    std::string payload;
    payload.reserve(images.size() * ENTRY);
    for (const BeforeImage& image : images) {
        appendLittleEndian<8>(payload, image.offset);
        payload.append(reinterpret_cast<const char*>(image.bytes.data()), RECORD);
    }
    return payload.empty() ? std::string() : encodeStepChunk(tag, payload);
}

std::size_t writeAfterChange(char* out, const unsigned char* earliest, const unsigned char* after) {
    // Ten words that cover the record, the last one overlapping the one
    // before it: the lowest and the highest that differ hold the first and
    // the last byte that differs. Written out, not a loop, so that the
    // words are compared at once.
    constexpr std::size_t WORDS = (RECORD + 7) / 8;
    constexpr auto wordAt = [](std::size_t w) { return w + 1 < WORDS ? 8 * w : RECORD - 8; };
    std::uint64_t differ[WORDS];
    const unsigned mask = [&]<std::size_t... W>(std::index_sequence<W...>) {
        ((differ[W] = kyt::loadLittleEndian<8>(earliest + wordAt(W)) ^
                      kyt::loadLittleEndian<8>(after + wordAt(W))),
         ...);
        return ((static_cast<unsigned>(differ[W] != 0) << W) | ...);
    }
    (std::make_index_sequence<WORDS>{});
    if (mask == 0) {
        out[0] = out[1] = 0;
        return 2;
    }
    const auto low = static_cast<std::size_t>(std::countr_zero(mask));
    const auto high = static_cast<std::size_t>(31 - std::countl_zero(mask));
    const std::size_t first =
        wordAt(low) + static_cast<std::size_t>(std::countr_zero(differ[low])) / 8;
    const std::size_t last =
        wordAt(high) + static_cast<std::size_t>(63 - std::countl_zero(differ[high])) / 8;
    const std::size_t length = last - first + 1;
    out[0] = static_cast<char>(first);
    out[1] = static_cast<char>(length);
    std::memcpy(out + 2, after + first, length);
    return 2 + length;
}

int MemoryStepSource::read(std::uint64_t at, std::size_t count, char* into) {
    if (at > bytes_.size() || count > bytes_.size() - at) return EIO;
    std::memcpy(into, bytes_.data() + at, count);
    return 0;
}

ImageCursor::ImageCursor(StepSource& source, const std::vector<ImageSpan>& spans)
    : source_(source), spans_(spans) {}

// The next piece of entries read, once those before are taken.
bool ImageCursor::fill() {
    if (at_ < held_) return true;
    while (span_ < spans_.size() && taken_ == spans_[span_].entries) {
        ++span_;
        taken_ = 0;
    }
    if (span_ == spans_.size() || error_ != 0) return false;
    const ImageSpan& span = spans_[span_];
    const auto entries =
        static_cast<std::size_t>(std::min<std::uint64_t>(PIECE_ENTRIES, span.entries - taken_));
    piece_.resize(entries * ENTRY);
    error_ = source_.read(span.at + taken_ * ENTRY, piece_.size(), piece_.data());
    if (error_ != 0) return false;
    taken_ += entries;
    at_ = 0;
    held_ = piece_.size();
    return true;
}

bool ImageCursor::next(ImageEntry& entry) {
    if (!fill()) return false;
    entry.offset = loadLittleEndian<8>(piece_, at_);
    entry.bytes = reinterpret_cast<const unsigned char*>(piece_.data() + at_ + 8);
    at_ += ENTRY;
    return true;
}

bool ImageCursor::nextEntries(std::size_t most, const unsigned char*& entries, std::size_t& count) {
    if (!fill()) return false;
    count = std::min(most, (held_ - at_) / ENTRY);
    entries = reinterpret_cast<const unsigned char*>(piece_.data() + at_);
    at_ += count * ENTRY;
    return true;
}

ChangeReader::ChangeReader(StepSource& source, const std::vector<ChangeSpan>& spans)
    : source_(source), spans_(spans) {}

// At least `need` bytes of the span held from at_: the rest of the piece
// kept and more read after it.
bool ChangeReader::fill(std::size_t need) {
    if (piece_.size() - at_ >= need) return true;
    piece_.erase(0, at_);
    at_ = 0;
    const ChangeSpan& span = spans_[span_];
    const auto more = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, span.length - read_));
    if (piece_.size() + more < need) {
        error_ = EIO;  // the decoder checked every entry: not the span it found
        return false;
    }
    const std::size_t held = piece_.size();
    piece_.resize(held + more);
    error_ = source_.read(span.at + read_, more, piece_.data() + held);
    read_ += more;
    return error_ == 0;
}

bool ChangeReader::next(unsigned char* record) {
    while (span_ < spans_.size() && taken_ == spans_[span_].entries) {
        ++span_;
        read_ = 0;
        taken_ = 0;
        piece_.clear();
        at_ = 0;
    }
    if (span_ == spans_.size() || error_ != 0 || !fill(2)) return false;
    const auto start = static_cast<unsigned char>(piece_[at_]);
    const auto length = static_cast<unsigned char>(piece_[at_ + 1]);
    if (start + length > RECORD) {
        error_ = EIO;
        return false;
    }
    if (!fill(2 + std::size_t{length})) return false;
    std::memcpy(record + start, piece_.data() + at_ + 2, length);
    at_ += 2 + std::size_t{length};
    ++taken_;
    return true;
}

AfterImageCursor::AfterImageCursor(StepSource& source, const DecodedStep& step)
    : changed_(!step.changeSpans.empty()),
      images_(source, changed_ ? step.earliestSpans : step.afterSpans),
      changes_(source, step.changeSpans) {}

bool AfterImageCursor::next(ImageEntry& entry) {
    if (!images_.next(entry)) return false;
    if (!changed_) return true;
    std::memcpy(bytes_.data(), entry.bytes, RECORD);
    if (!changes_.next(bytes_.data())) return false;
    entry.bytes = bytes_.data();
    return true;
}

int AfterImageCursor::error() const {
    return images_.error() != 0 ? images_.error() : changes_.error();
}

StepDecode decodeStep(std::string_view bytes, DecodedStep& step, std::string& error) {
    MemoryStepSource source{std::string(bytes)};
    return decodeStep(source, step, error, true);
}

StepDecode decodeStep(StepSource& source, DecodedStep& step, std::string& error, bool keepImages) {
    step = DecodedStep{};
    const std::uint64_t size = source.size();
    const auto unreadable = [&error](int errorNumber) {
        error = errorText(errorNumber);
        return StepDecode::Unreadable;
    };
    // The header: its fixed part first, then as long as its texts make it.
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, FIXED_HEADER)), '\0');
    if (const int e = source.read(0, head.size(), head.data()); e != 0) return unreadable(e);
    std::size_t pos = 0;
    StepDecode decoded = decodeHeader(head, step.header, pos, error);
    if (decoded == StepDecode::Incomplete && head.size() == FIXED_HEADER) {
        head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, pos)));
        if (const int e = source.read(0, head.size(), head.data()); e != 0) return unreadable(e);
        decoded = decodeHeader(head, step.header, pos, error);
    }
    if (decoded != StepDecode::Whole) return decoded;
    Walk walk;
    std::string piece;
    while (pos < size) {
        const std::uint64_t rest = size - pos;
        if (rest < CHUNK_HEAD) break;  // a head cut short: torn
        char chunkHead[CHUNK_HEAD];
        if (const int e = source.read(pos, CHUNK_HEAD, chunkHead); e != 0) return unreadable(e);
        const std::string_view headBytes(chunkHead, CHUNK_HEAD);
        if (loadLittleEndian<4>(headBytes, 5) != kyt::crc32(headBytes.substr(0, 5))) {
            return damaged(error, "bad checksum in a chunk's head at byte " + std::to_string(pos));
        }
        ChunkScan chunk;
        chunk.at = pos + CHUNK_HEAD;
        chunk.length = loadLittleEndian<4>(headBytes, 1);
        if (rest - CHUNK_HEAD < chunk.length + 4) break;  // cut inside: torn
        const char tag = chunkHead[0];
        const std::uint64_t limit = tag == 'B'
                                        ? step.header.sizeBefore
                                        : std::max(step.header.sizeBefore, step.header.sizeAfter);
        std::uint32_t crc = 0;
        if (const int e = scanPayload(source, tag, limit, keepImages, piece, chunk, crc, walk);
            e != 0) {
            return unreadable(e);
        }
        char tail[4];
        if (const int e = source.read(chunk.at + chunk.length, 4, tail); e != 0) {
            return unreadable(e);
        }
        if (loadLittleEndian<4>(std::string_view(tail, 4), 0) != crc) {
            return damaged(error, "bad checksum in a chunk at byte " + std::to_string(pos));
        }
        if ((tag == 'A' || tag == 'D') && walk.afterFrom == 0) walk.afterFrom = pos;
        int readError = 0;
        if (!takeChunk(tag, chunk, source, step, walk, error, readError)) {
            if (readError != 0) return unreadable(readError);
            error += " at byte " + std::to_string(pos);
            return StepDecode::Damaged;
        }
        pos += CHUNK_HEAD + chunk.length + 4;
    }
    // After-images without the mark that follows them are the tail of an
    // undo killed before it changed anything: torn as well.
    if (!walk.afterComplete && walk.afterFrom != 0) {
        step.after.clear();
        step.afterSpans.clear();
        step.changeSpans.clear();
        step.afterCount = 0;
        pos = walk.afterFrom;
    }
    if (const int e = findEarliest(source, step, walk); e != 0) return unreadable(e);
    if (keepImages && !step.changeSpans.empty()) {
        AfterImageCursor after(source, step);
        ImageEntry entry;
        while (after.next(entry)) {
            BeforeImage image;
            image.offset = entry.offset;
            std::memcpy(image.bytes.data(), entry.bytes, RECORD);
            step.after.push_back(image);
        }
        if (after.error() != 0) return unreadable(after.error());
    }
    step.validLength = pos;
    step.tornBytes = size - pos;
    return StepDecode::Whole;
}

std::vector<BeforeImage> earliestBeforeImages(const DecodedStep& step) {
    // A stable sort keeps a record's images in step order: the first is
    // the earliest. A step's one batch is in file order already.
    std::vector<BeforeImage> images = step.before;
    const auto byOffset = [](const BeforeImage& a, const BeforeImage& b) {
        return a.offset < b.offset;
    };
    if (!std::is_sorted(images.begin(), images.end(), byOffset)) {
        std::stable_sort(images.begin(), images.end(), byOffset);
    }
    const auto sameRecord = [](const BeforeImage& a, const BeforeImage& b) {
        return a.offset == b.offset;
    };
    images.erase(std::unique(images.begin(), images.end(), sameRecord), images.end());
    return images;
}

std::vector<std::uint64_t> earliestOffsets(const DecodedStep& step) {
    std::vector<std::uint64_t> offsets;
    offsets.reserve(step.before.size());
    for (const BeforeImage& image : step.before) offsets.push_back(image.offset);
    if (!std::is_sorted(offsets.begin(), offsets.end())) std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    return offsets;
}
