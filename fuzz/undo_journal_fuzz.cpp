// The old one-level undo journal from any bytes, and from any journal a
// command writes: a journal that decodes starts with its own header's
// bytes, holds only records of the database it names, and reads the same
// without its torn tail; a journal cut anywhere after its header gives the
// whole batches before the cut and nothing of the one cut.
//
// Input: a byte of mode (bit 0: the journal mode), then the file's bytes,
// or in the journal mode the command's length (a byte) and text, the
// header's numbers (time, database size in records, device, inode: u64
// each), the place to cut (a u32), then batches: a byte of images (1-8) and
// each image's record number (a u16) and bytes (77).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "jobdata/undo_journal_format.h"

namespace {

void checkDecoded(std::string_view bytes) {
    DecodedJournal journal;
    std::string error;
    if (!decodeJournal(bytes, journal, error)) {
        fuzz::check(!error.empty(), "a refused journal says why");
        return;
    }
    const std::string header = encodeJournalHeader(journal.header);
    fuzz::check(bytes.substr(0, header.size()) == header, "a journal starts with its header");
    fuzz::check(journal.tornBytes <= bytes.size() - header.size(), "the torn tail is after it");
    fuzz::check(journal.batches > 0 || journal.images.empty(), "images come in batches");
    for (const BeforeImage& image : journal.images) {
        fuzz::check(
            image.offset % POINT_RECORD_SIZE == 0 && image.offset < journal.header.sizeBefore,
            "every image is of a record of the database");
    }
    DecodedJournal whole;
    fuzz::check(decodeJournal(bytes.substr(0, bytes.size() - journal.tornBytes), whole, error) &&
                    whole.tornBytes == 0 && whole.header == journal.header &&
                    whole.images == journal.images && whole.batches == journal.batches,
                "a journal reads the same without its torn tail");
}

void checkCut(fuzz::Input& in) {
    JournalHeader header;
    header.command = std::string(in.take(in.byte()));
    header.time = static_cast<std::int64_t>(in.u64());
    header.sizeBefore = in.u16() * std::uint64_t{POINT_RECORD_SIZE} + in.byte() % POINT_RECORD_SIZE;
    header.sizeAfter = in.u64();
    header.database = {in.u64(), in.u64()};
    const std::uint32_t cutCode = in.u32();
    const std::uint64_t records = header.sizeBefore / POINT_RECORD_SIZE;
    if (records == 0) return;

    std::string bytes = encodeJournalHeader(header);
    const std::size_t headerSize = bytes.size();
    std::vector<std::vector<BeforeImage>> batches;
    std::vector<std::size_t> ends;
    while (!in.empty()) {
        std::vector<BeforeImage> batch(in.byte() % 8 + 1);
        for (BeforeImage& image : batch) {
            image.offset = in.u16() % records * POINT_RECORD_SIZE;
            const std::string_view taken = in.take(POINT_RECORD_SIZE);
            std::memcpy(image.bytes.data(), taken.data(), taken.size());
        }
        bytes += encodeJournalBatch(batch);
        batches.push_back(std::move(batch));
        ends.push_back(bytes.size());
    }

    const std::size_t cut = cutCode % (bytes.size() + 1);
    DecodedJournal journal;
    std::string error;
    const bool read = decodeJournal(std::string_view(bytes).substr(0, cut), journal, error);
    if (cut < headerSize) {
        fuzz::check(!read, "a journal cut in its header is refused");
        return;
    }
    fuzz::check(read, "a journal cut after its header is read");
    fuzz::check(journal.header == header, "the header reads back");
    const std::size_t whole =
        static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), cut) - ends.begin());
    std::vector<BeforeImage> expected;
    for (std::size_t i = 0; i < whole; ++i) {
        expected.insert(expected.end(), batches[i].begin(), batches[i].end());
    }
    fuzz::check(journal.batches == whole && journal.images == expected,
                "the whole batches before the cut read back, and nothing of the one cut");
    fuzz::check(journal.tornBytes == cut - (whole == 0 ? headerSize : ends[whole - 1]),
                "the cut batch is the torn tail");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    if (in.byte() & 1u) {
        checkCut(in);
    } else {
        checkDecoded(in.rest());
    }
    return 0;
}
