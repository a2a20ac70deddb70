// Record texts made in parts at once (see text_in_parts.h).
#include "svjob/text_in_parts.h"

#include <algorithm>
#include <atomic>

#include "jobdata/parallel_parts.h"

namespace svjob {

TextInParts::TextInParts(std::size_t mostRecords, std::size_t recordRoom, std::size_t chunkRecords)
    : mostRecords_(mostRecords),
      recordRoom_(recordRoom),
      chunkRecords_(std::max<std::size_t>(1, chunkRecords)),
      // Not value-initialised, so that no page is touched before its text.
      room_(new char[mostRecords * recordRoom]) {}

void TextInParts::make(std::size_t records, std::size_t parts, const PutRecords& put) {
    records = std::min(records, mostRecords_);
    const std::size_t chunks = (records + chunkRecords_ - 1) / chunkRecords_;
    texts_.assign(chunks, std::string_view());
    std::atomic<std::size_t> next{0};
    // One item per part: each takes chunks until none is left.
    parts = std::max<std::size_t>(1, parts);
    runParts(parts, parts, [&](std::size_t, std::size_t, std::size_t) {
        for (std::size_t chunk = next++; chunk < chunks; chunk = next++) {
            const std::size_t begin = chunk * chunkRecords_;
            char* const start = room_.get() + begin * recordRoom_;
            const char* const stop = put(start, begin, std::min(records, begin + chunkRecords_));
            texts_[chunk] = std::string_view(start, static_cast<std::size_t>(stop - start));
        }
    });
}

}  // namespace svjob
