// The text of many records made in parts at once, one part per core, and
// taken in record order. The records are cut into chunks; each part takes
// the next chunk no part has taken, as long as there is one, and writes its
// text into the chunk's own stretch of one room. A part whose thread starts
// late takes fewer chunks, and the text is the same whatever the number of
// parts and whichever part made a chunk.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace svjob {

class TextInParts {
public:
    // Writes the texts of records [begin, end) at `at` and returns their
    // end; called on the parts' threads, for the chunks in any order.
    using PutRecords = std::function<char*(char* at, std::size_t begin, std::size_t end)>;

    // Room for `mostRecords` records of at most `recordRoom` characters
    // each, in chunks of `chunkRecords`. A page of the room is touched when
    // text first lands on it.
    TextInParts(std::size_t mostRecords, std::size_t recordRoom, std::size_t chunkRecords);

    // The texts of records [0, records) (at most mostRecords) made by
    // `parts` parts (see partsFor); what an earlier call made is gone.
    void make(std::size_t records, std::size_t parts, const PutRecords& put);

    // The chunks' texts, in record order.
    const std::vector<std::string_view>& texts() const { return texts_; }

private:
    std::size_t mostRecords_;
    std::size_t recordRoom_;
    std::size_t chunkRecords_;
    std::unique_ptr<char[]> room_;
    std::vector<std::string_view> texts_;
};

}  // namespace svjob
