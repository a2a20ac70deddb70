// Encodes and decodes a step of the job's history (see history_format.h).
#include "jobdata/history_format.h"

#include <algorithm>
#include <cstring>

#include "jobdata/crc32.h"
#include "jobdata/little_endian.h"

namespace {

constexpr std::string_view MAGIC = "JOBSTEP1";
constexpr std::uint16_t VERSION = 1;
constexpr std::size_t RECORD = POINT_RECORD_SIZE;
constexpr std::size_t ENTRY = 8 + RECORD;
constexpr std::size_t CHUNK_HEAD = 1 + 4 + 4;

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
    const std::size_t fixed = MAGIC.size() + 2 + 1 + 1 + 8 * 7 + 4 * 2 + 2 + 2 + 4;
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

bool readImages(std::string_view payload, std::uint64_t limit, std::vector<BeforeImage>& into) {
    if (payload.empty() || payload.size() % ENTRY != 0) return false;
    into.reserve(into.size() + payload.size() / ENTRY);
    for (std::size_t at = 0; at < payload.size(); at += ENTRY) {
        BeforeImage image;
        image.offset = loadLittleEndian<8>(payload, at);
        if (image.offset % RECORD != 0 || image.offset >= limit) return false;
        std::memcpy(image.bytes.data(), payload.data() + at + 8, RECORD);
        into.push_back(image);
    }
    return true;
}

// What the chunks so far allow next, as the decoder walks them.
struct Walk {
    std::size_t uncommitted = 0;  // entries of the last batch, when not committed
    bool afterComplete = false;
    std::size_t afterFrom = 0;  // where the first after-image chunk starts
};

// Takes one checked chunk into `step`; false (with the reason) when no
// writer can have written it there.
bool takeChunk(char tag, std::string_view payload, DecodedStep& step, Walk& walk,
               std::string& error) {
    const bool records = step.header.kind == StepKind::Records;
    switch (tag) {
        case 'B': {
            if (!records || step.sealed || !step.after.empty() || step.marks > 0) break;
            const std::size_t had = step.before.size();
            if (!readImages(payload, step.header.sizeBefore, step.before)) {
                error = "a record outside the database";
                return false;
            }
            ++step.batches;
            walk.uncommitted = step.before.size() - had;
            return true;
        }
        case 'C':
            if (!records || payload.size() != 8 || walk.uncommitted == 0) break;
            if (loadLittleEndian<4>(payload, 4) != walk.uncommitted) {
                error = "a commit whose count the batch does not reach";
                return false;
            }
            walk.uncommitted = 0;
            ++step.commits;
            return true;
        case 'S': {
            if (!records || payload.size() != 12 || step.sealed || step.marks > 0) break;
            step.sealed = true;
            step.sealCrc = static_cast<std::uint32_t>(loadLittleEndian<4>(payload, 0));
            step.sealRecords = loadLittleEndian<8>(payload, 4);
            if (earliestOffsets(step).size() != step.sealRecords) {
                error = "a seal whose record count the batches do not reach";
                return false;
            }
            return true;
        }
        case 'A':
            if (!records || walk.afterComplete) break;
            if (!readImages(payload, std::max(step.header.sizeBefore, step.header.sizeAfter),
                            step.after)) {
                error = "an after-image outside the database";
                return false;
            }
            return true;
        case 'M': {
            if (payload.size() != 1) break;
            const auto mark = static_cast<std::uint8_t>(payload[0]);
            if (mark < 1 || mark > 4) break;
            if (records && !walk.afterComplete) {
                // The after-images come whole before the first mark.
                const std::vector<std::uint64_t> earliest = earliestOffsets(step);
                bool same = earliest.size() == step.after.size();
                for (std::size_t i = 0; same && i < earliest.size(); ++i) {
                    same = earliest[i] == step.after[i].offset;
                }
                if (!same) {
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

std::string imagesChunk(char tag, const std::vector<BeforeImage>& like, std::string_view records,
                        std::string_view then) {
    if (like.empty()) return std::string(then);
    const std::size_t length = like.size() * ENTRY;
    std::string out = stepChunkHead(tag, length);
    const std::size_t from = out.size();
    out.reserve(from + length + 4 + then.size());
    out.resize(from + length);  // zeros: a record past the end of `records`
    char* to = out.data() + from;
    for (std::size_t i = 0; i < like.size(); ++i, to += ENTRY) {
        kyt::storeLittleEndian<8>(to, like[i].offset);
        const std::size_t at = i * RECORD;
        const std::size_t held = at < records.size() ? std::min(RECORD, records.size() - at) : 0;
        if (held > 0) std::memcpy(to + 8, records.data() + at, held);
    }
    out += stepChunkTail(std::string_view(out).substr(from, length));
    out += then;
    return out;
}

StepDecode decodeStep(std::string_view bytes, DecodedStep& step, std::string& error) {
    step = DecodedStep{};
    std::size_t pos = 0;
    const StepDecode head = decodeHeader(bytes, step.header, pos, error);
    if (head != StepDecode::Whole) return head;
    Walk walk;
    while (pos < bytes.size()) {
        const std::string_view rest = bytes.substr(pos);
        if (rest.size() < CHUNK_HEAD) break;  // a head cut short: torn
        if (loadLittleEndian<4>(rest, 5) != kyt::crc32(rest.substr(0, 5))) {
            return damaged(error, "bad checksum in a chunk's head at byte " + std::to_string(pos));
        }
        const std::uint64_t length = loadLittleEndian<4>(rest, 1);
        if (rest.size() - CHUNK_HEAD < length + 4) break;  // cut inside: torn
        const std::string_view payload = rest.substr(CHUNK_HEAD, length);
        if (loadLittleEndian<4>(rest, CHUNK_HEAD + length) != kyt::crc32(payload)) {
            return damaged(error, "bad checksum in a chunk at byte " + std::to_string(pos));
        }
        if (rest[0] == 'A' && walk.afterFrom == 0) walk.afterFrom = pos;
        if (!takeChunk(rest[0], payload, step, walk, error)) {
            error += " at byte " + std::to_string(pos);
            return StepDecode::Damaged;
        }
        pos += CHUNK_HEAD + length + 4;
    }
    // After-images without the mark that follows them are the tail of an
    // undo killed before it changed anything: torn as well.
    if (!walk.afterComplete && walk.afterFrom != 0) {
        step.after.clear();
        pos = walk.afterFrom;
    }
    step.validLength = pos;
    step.tornBytes = bytes.size() - pos;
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
