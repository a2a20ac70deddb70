// The lot parser over any file text: the reads keep to the line buffer and
// do not depend on how the file's bytes come in, every cell lands in a
// record begun and a column of the skew table (one chainage and three
// points at most), the messages are the parser's own, parsing as a stream
// gives what parsing the whole text does, and a smaller table takes
// exactly the first records of what a larger one takes.
//
// Input: a u16 (the table's capacity, 0..1023), a byte n (0..15), n chunk
// lengths in which the file's bytes come, used in turn, then the text.
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "jobdata/lot_parse.h"
#include "jobdata/table_format_types.h"
#include "jobdata/table_layouts.h"

namespace {

// The file's bytes in chunks of the given lengths (all at once if none).
class ChunkedBytes : public LotByteSource {
public:
    ChunkedBytes(std::string_view text, const std::vector<std::size_t>& lengths)
        : text_(text), lengths_(lengths) {}
    long long read(char* into, std::size_t count) override {
        std::size_t n = lengths_.empty() ? count : lengths_[next_++ % lengths_.size()];
        n = std::min({n, count, text_.size() - at_});
        text_.copy(into, n, at_);
        at_ += n;
        return static_cast<long long>(n);
    }

private:
    std::string_view text_;
    const std::vector<std::size_t>& lengths_;
    std::size_t at_ = 0, next_ = 0;
};

// The reads as a stream of chunks gives them, with the reads themselves
// handed on to the parser one at a time.
class RecordingReads : public LotReadSource {
public:
    explicit RecordingReads(LotByteSource& bytes) : reads_(bytes) {}
    bool next(std::string& read) override {
        if (!reads_.next(read)) return false;
        seen.push_back(read);
        return true;
    }
    std::vector<std::string> seen;

private:
    LotReads reads_;
};

// The text as a text stream delivers it: CR LF read as LF.
std::string asTextStream(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

void checkReads(std::string_view text, const std::vector<std::string>& reads) {
    std::string joined;
    for (const std::string& read : reads) {
        fuzz::check(read.size() < static_cast<std::size_t>(LOT_LINE_MAX),
                    "a read fits the line buffer with its NUL");
        fuzz::check(read.find('\0') == std::string::npos, "a read ends at a NUL");
        const std::size_t lf = read.find('\n');
        fuzz::check(lf == std::string::npos || lf + 1 == read.size(), "a read ends at its LF");
        joined += read;
    }
    if (text.find('\0') == std::string_view::npos) {
        fuzz::check(joined == asTextStream(text), "the reads give back the whole text");
    }
}

// The messages are a run of the parser's own item messages, nothing else.
bool onlyItemMessages(std::string_view messages) {
    static const std::string_view known[] = {"\nerror in lot file", "\ndot command not supported",
                                             "error in lot"};
    while (!messages.empty()) {
        const auto match = std::find_if(std::begin(known), std::end(known),
                                        [&](auto m) { return messages.substr(0, m.size()) == m; });
        if (match == std::end(known)) return false;
        messages.remove_prefix(match->size());
    }
    return true;
}

void checkImport(const LotImport& import, std::int32_t capacity) {
    fuzz::check(import.records >= 0 && import.records <= capacity,
                "no more records than the table takes");
    fuzz::check(!import.overflow || import.records == capacity,
                "an overflow is told only with the table full");
    std::vector<int> points(static_cast<std::size_t>(import.records), 0);
    std::vector<bool> chainage(static_cast<std::size_t>(import.records), false);
    for (const LotCell& cell : import.cells) {
        fuzz::check(cell.row >= 0 && cell.row < import.records, "a cell lies in a record begun");
        fuzz::check(cell.col >= SKEW_COL_CHAINAGE && cell.col <= SKEW_COL_RIGHT,
                    "a cell lies in the chainage or a point column");
        if (cell.col == SKEW_COL_CHAINAGE) {
            fuzz::check(!chainage[static_cast<std::size_t>(cell.row)],
                        "a record has one chainage cell");
            chainage[static_cast<std::size_t>(cell.row)] = true;
            continue;
        }
        int& seen = points[static_cast<std::size_t>(cell.row)];
        fuzz::check(cell.col == SKEW_COL_LEFT + seen, "a record's points fill Left, Center, Right");
        ++seen;
    }
    fuzz::check(onlyItemMessages(import.messages), "the messages are the parser's own");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::int32_t capacity = in.u16() % 1024;
    std::vector<std::size_t> lengths;
    for (int n = in.byte() % 16; n > 0; --n) lengths.push_back(in.byte() + std::size_t{1});
    const std::string_view text = in.rest();
    const std::vector<std::string> reads = splitLotReads(text);
    checkReads(text, reads);

    // As a stream: the same reads, the same import, and the messages handed
    // over on the way plus those held at the end are the messages.
    ChunkedBytes bytes(text, lengths);
    RecordingReads stream(bytes);
    std::string told;
    const LotImport streamed =
        parseLot(stream, MAX_TABLE_ROWS, [&](const std::string& part) { told += part; });
    const LotImport whole = parseLot(reads, MAX_TABLE_ROWS);
    fuzz::check(streamed.overflow
                    ? stream.seen.size() <= reads.size() &&
                          std::equal(stream.seen.begin(), stream.seen.end(), reads.begin())
                    : stream.seen == reads,
                "the reads do not depend on how the bytes come in");
    fuzz::check(streamed.cells == whole.cells && streamed.records == whole.records &&
                    streamed.overflow == whole.overflow,
                "a stream parses as the whole text does");
    fuzz::check(told + streamed.messages == whole.messages,
                "the messages handed over and those held are all the messages");
    fuzz::check(streamed.messages.size() <= 2 * LOT_MESSAGES_HELD,
                "a stream holds a bounded part of its messages");

    const LotImport small = parseLot(reads, capacity);
    const LotImport full = parseLot(reads, MAX_TABLE_ROWS);
    checkImport(small, capacity);
    checkImport(full, MAX_TABLE_ROWS);

    // The records of the smaller table are the first ones of the larger.
    fuzz::check(small.records == std::min(full.records, capacity),
                "a smaller table takes the first records");
    std::vector<LotCell> firstCells;
    std::copy_if(full.cells.begin(), full.cells.end(), std::back_inserter(firstCells),
                 [&](const LotCell& c) { return c.row < capacity; });
    fuzz::check(small.cells == firstCells, "a smaller table takes the first records' cells");
    fuzz::check(full.messages.substr(0, small.messages.size()) == small.messages,
                "a smaller table gives the first records' messages");
    return 0;
}
