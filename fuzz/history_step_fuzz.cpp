// A step of the job's history from any bytes, and undo's decision on it:
// the step decodes, is cut short before its header (never began), or is
// refused as damaged; a torn tail is a true prefix of a chunk, cut by the
// file's end, and the bytes before it decode to the same step; and undo
// refuses a database that is not as the step left it (replaced, of another
// size, or records whose checksum the seal does not give), so that it
// applies a step only to the file and bytes it was made for. Decoded a
// piece at a time, keeping only where its images lie, it is the same step,
// and those places lead to the same images.
//
// Input: the step file's bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "jobdata/crc32.h"
#include "jobdata/history_format.h"
#include "jobdata/history_undo.h"
#include "jobdata/little_endian.h"

namespace {

// Whether the tail after the whole chunks is what a write cut short leaves:
// less than a chunk's head, or a head that checks with a length the file's
// end cuts; or after-images (or their changes) that no mark followed.
bool trueTornTail(std::string_view tail) {
    if (tail.size() < 9) return true;
    if (kyt::loadLittleEndian<4>(tail, 5) != kyt::crc32(tail.substr(0, 5))) return false;
    if (tail[0] == 'A' || tail[0] == 'D') return true;
    return kyt::loadLittleEndian<4>(tail, 1) + 4 > tail.size() - 9;
}

bool sameStep(const DecodedStep& a, const DecodedStep& b) {
    return a.header == b.header && a.before == b.before && a.after == b.after &&
           a.batches == b.batches && a.sealed == b.sealed && a.sealCrc == b.sealCrc &&
           a.state == b.state && a.marks == b.marks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DecodedStep step;
    std::string error;
    const StepDecode decoded = decodeStep(bytes, step, error);
    if (decoded != StepDecode::Whole) {
        MemoryStepSource source{std::string(bytes)};
        DecodedStep spans;
        fuzz::check(decodeStep(source, spans, error, false) == decoded,
                    "a step is refused alike with its images kept or not");
        return 0;
    }
    fuzz::check(step.validLength + step.tornBytes == bytes.size(), "the tail is what is left");
    fuzz::check(step.tornBytes == 0 || trueTornTail(bytes.substr(step.validLength)),
                "only a chunk cut by the file's end is a torn tail");
    DecodedStep whole;
    fuzz::check(decodeStep(bytes.substr(0, step.validLength), whole, error) == StepDecode::Whole &&
                    whole.tornBytes == 0 && sameStep(whole, step),
                "the bytes before a torn tail are the same step");
    // Decoded a piece at a time without its images, it is the same step,
    // and its spans give each record's earliest image and the after-images.
    MemoryStepSource source{std::string(bytes)};
    DecodedStep spans;
    fuzz::check(decodeStep(source, spans, error, false) == StepDecode::Whole &&
                    spans.before.empty() && spans.after.empty() && spans.header == step.header &&
                    spans.beforeSpans == step.beforeSpans &&
                    spans.earliestSpans == step.earliestSpans &&
                    spans.afterSpans == step.afterSpans && spans.changeSpans == step.changeSpans &&
                    spans.state == step.state && spans.validLength == step.validLength,
                "the step decoded without its images is the same");
    const auto sameImages = [](auto&& cursor, const std::vector<BeforeImage>& images) {
        ImageEntry entry;
        std::size_t i = 0;
        for (; cursor.next(entry); ++i) {
            if (i == images.size() || entry.offset != images[i].offset ||
                !std::equal(images[i].bytes.begin(), images[i].bytes.end(), entry.bytes)) {
                return false;
            }
        }
        return i == images.size() && cursor.error() == 0;
    };
    std::vector<std::uint64_t> runOffsets;
    for (const RecordRun& run : spans.earliestRuns) {
        for (std::uint64_t r = 0; r < run.records && runOffsets.size() <= bytes.size(); ++r) {
            runOffsets.push_back(run.offset + r * POINT_RECORD_SIZE);
        }
    }
    fuzz::check(spans.earliestRuns.empty() || runOffsets == earliestOffsets(step),
                "the runs kept are the offsets of the records");
    fuzz::check(sameImages(ImageCursor(source, spans.earliestSpans), earliestBeforeImages(step)) &&
                    sameImages(AfterImageCursor(source, spans), step.after),
                "the spans lead to the images");
    if (step.header.kind != StepKind::Records || step.state != StepState::Applied) return 0;

    // Undo's decision, with the database holding the records' old bytes.
    std::string current;
    for (const BeforeImage& image : earliestBeforeImages(step)) {
        current.append(reinterpret_cast<const char*>(image.bytes.data()), image.bytes.size());
    }
    const std::string asLeft =
        refusalOf(step, StepDirection::Undo, step.header.sizeAfter, step.header.after, current);
    if (step.after.empty() && step.sealed) {
        fuzz::check(asLeft.empty() == (kyt::crc32(current) == step.sealCrc),
                    "undo applies exactly when the seal gives the records' checksum");
    }
    DatabaseIdentity other = step.header.after;
    ++other.inode;
    fuzz::check(
        !refusalOf(step, StepDirection::Undo, step.header.sizeAfter, other, current).empty(),
        "undo refuses a replaced database");
    fuzz::check(
        !refusalOf(step, StepDirection::Undo, step.header.sizeAfter + 1, step.header.after, current)
             .empty(),
        "undo refuses a database of another size");
    return 0;
}
