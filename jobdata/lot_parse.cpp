// The lot file's format as pure functions (see lot_parse.h).
#include "jobdata/lot_parse.h"

#include <algorithm>
#include <cstdlib>

#include "jobdata/table_layouts.h"

namespace {

// The leading line break also marks where a message begins when readNumber splits several of them,
// so a text appended by readLotNumber needs one at its start and none further in.
constexpr const char* MSG_SIGN = "\nerror in lot file";
constexpr const char* MSG_DOT = "\ndot command not supported";
constexpr const char* MSG_EXTRA_POINT = "error in lot";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The chainage item's number, read as atof reads it, from the cursor on.
double readChainage(const LotCursor& cursor) {
    // strtod needs a terminated string, which a view does not promise, hence the copy. The
    // position never exceeds the text's size, so substr cannot throw; text without a number gives
    // 0.
    const std::string rest(cursor.text.substr(cursor.pos));
    return std::strtod(rest.c_str(), nullptr);
}

// What ended a record: the end mark of its read, or the file running out
// in a line-break item.
enum class RecordEnd { Mark, FileEnd };

// The reads of a vector, one after the other.
class VectorReads : public LotReadSource {
public:
    explicit VectorReads(const std::vector<std::string>& reads) : reads_(reads) {}
    bool next(std::string& read) override {
        if (next_ >= reads_.size()) return false;
        read = reads_[next_++];
        return true;
    }

private:
    // Held by reference: the vector must outlive this source.
    const std::vector<std::string>& reads_;
    std::size_t next_ = 0;
};

// The bytes of a text in memory, in one chunk.
class TextBytes : public LotByteSource {
public:
    explicit TextBytes(std::string_view text) : text_(text) {}
    long long read(char* into, std::size_t count) override {
        const std::size_t n = std::min(count, text_.size());
        std::copy_n(text_.data(), n, into);
        text_.remove_prefix(n);
        return static_cast<long long>(n);
    }

private:
    std::string_view text_;
};

class LotParser {
public:
    LotParser(LotReadSource& reads, std::int32_t maxRecords,
              const std::function<void(const std::string&)>& tell)
        : reads_(reads), maxRecords_(maxRecords), tell_(tell) {}

    // Each turn takes one read as the start of a record. What follows an end mark in a read is
    // dropped, since the next record starts with a fresh read.
    LotImport run() {
        while (reads_.next(read_)) {
            // Tested after a read was taken, so exactly maxRecords records are no overflow: with 2
            // allowed, a third read sets the flag and records stays 2.
            if (result_.records >= maxRecords_) {
                result_.overflow = true;
                break;
            }
            row_ = static_cast<std::int16_t>(result_.records);
            ++result_.records;
            fields_ = 0;
            chainageCell_ = NO_CELL;
            // The cursor only views read_, so it must be set anew whenever read_ is refilled.
            cursor_ = LotCursor{read_, 0};
            if (parseRecord() == RecordEnd::FileEnd) break;
            handOverMessages();
        }
        return std::move(result_);
    }

private:
    static constexpr std::size_t NO_CELL = static_cast<std::size_t>(-1);

    LotReadSource& reads_;
    std::int32_t maxRecords_;
    const std::function<void(const std::string&)>& tell_;
    std::string read_;
    std::string said_;  // the messages of one number
    LotImport result_;
    LotCursor cursor_;
    std::int16_t row_ = 0;
    // Point items met in the record; it stops counting once past the
    // third, so a long record never wraps back to storing points.
    int fields_ = 0;
    // The record's chainage cell, once it has one.
    std::size_t chainageCell_ = NO_CELL;

    void handOverMessages() {
        // Without a receiver the messages pile up in the result. The size is looked at between
        // reads, so it can pass the limit before a hand-over.
        if (!tell_ || result_.messages.size() <= LOT_MESSAGES_HELD) return;
        tell_(result_.messages);
        result_.messages.clear();
    }

    RecordEnd parseRecord() {
        for (;;) {
            const char first = cursor_.peek();
            // Tested before blanks are skipped: an 'e' behind a blank is no end mark and goes to
            // parseItem.
            if (cursor_.atEnd() || first == 'e' || first == 'E') return RecordEnd::Mark;
            cursor_.skipBlanks();
            if (cursor_.atEnd()) return RecordEnd::Mark;
            // Only a line feed at an item boundary continues the record. In "1,2,\n" the comma
            // closes the 2 and the next read goes on; in "1,2\n" the number takes the line feed as
            // its closing character and the record ends.
            if (cursor_.peek() == '\n') {
                if (!reads_.next(read_)) return RecordEnd::FileEnd;
                cursor_ = LotCursor{read_, 0};
                // Needed here too, as one record may run on over any number of reads.
                handOverMessages();
                continue;
            }
            parseItem();
        }
    }

    void parseItem() {
        const char c = cursor_.peek();
        const char after =
            cursor_.pos + 1 < cursor_.text.size() ? cursor_.text[cursor_.pos + 1] : '\0';
        // Must come before the plain 'L' case, which would otherwise take the chainage item.
        if ((c == 'L' || c == 'l') && (after == 'o' || after == 'O')) {
            parseChainage();
        } else if (c == 'L' || c == 'l' || c == 'P' || c == 'p') {
            cursor_.step();
            readNumber();
        } else if (c == 'D' || c == 'd') {
            cursor_.step(2);
            readNumber();
        } else {
            storePoint(readNumber());
        }
    }

    // readLotNumber, with its messages noted one by one as well.
    std::uint32_t readNumber() {
        said_.clear();
        const std::uint32_t value = readLotNumber(cursor_, said_);
        std::size_t at = 0;
        while (at < said_.size()) {
            // Skips the break that opens this message, so the search finds the next one's. "1.2.3"
            // gives two messages of 26 bytes, cut at 0 and 26.
            const std::size_t start = said_[at] == '\n' ? at + 1 : at;
            std::size_t end = said_.find('\n', start);
            if (end == std::string::npos) end = said_.size();
            note(said_.substr(at, end - at));
            at = end;
        }
        return value;
    }

    // A message: for the console as it stands, and alone, without its line
    // break, with the line of the read being parsed.
    void note(const std::string& message) {
        result_.messages += message;
        ++result_.messageCount;
        // Past the limit a message still counts and still reaches the console text.
        if (result_.items.size() >= LOT_ITEMS_HELD) return;
        result_.items.push_back({reads_.line(), message[0] == '\n' ? message.substr(1) : message});
    }

    void parseChainage() {
        cursor_.step(3);
        if (cursor_.peek() == '*') cursor_.step();
        LotCell cell;
        cell.col = SKEW_COL_CHAINAGE;
        cell.row = row_;
        cell.chainage = readChainage(cursor_);
        if (chainageCell_ == NO_CELL) {
            // An index, not a pointer, because later cells may move the vector's storage.
            chainageCell_ = result_.cells.size();
            result_.cells.push_back(cell);
        } else {
            result_.cells[chainageCell_] = cell;  // the last chainage wins
        }
        // Whatever stands between the number and the comma is ignored. Without a comma in this
        // read the rest is used up, line feed included, and the record ends.
        const std::size_t comma = cursor_.text.find(',', cursor_.pos);
        cursor_.pos = comma == std::string_view::npos ? cursor_.text.size() : comma + 1;
    }

    void storePoint(std::uint32_t value) {
        if (fields_ >= 3) {
            note(MSG_EXTRA_POINT);
            return;
        }
        LotCell cell;
        cell.col = static_cast<std::int16_t>(SKEW_COL_LEFT + fields_);
        cell.row = row_;
        // Keeps the low 16 bits: 65537 is stored as 1.
        cell.point = static_cast<std::uint16_t>(value & 0xFFFFu);
        result_.cells.push_back(cell);
        ++fields_;
    }
};

}  // namespace

void LotCursor::step(std::size_t n) {
    // The clamp keeps pos within the text, which readChainage relies on.
    pos = pos + n > text.size() ? text.size() : pos + n;
}

void LotCursor::skipBlanks() {
    while (!atEnd() && isBlank(text[pos])) ++pos;
}

std::uint32_t readLotNumber(LotCursor& cursor, std::string& messages) {
    std::uint32_t value = 0;
    cursor.skipBlanks();
    // The sign is not stepped over here: no digit is read, and the last step passes it. "-5," thus
    // gives 0, and the 5 is read as the next item.
    if (cursor.peek() == '-') messages += MSG_SIGN;
    if (cursor.peek() == '+') messages += MSG_SIGN;
    while (isDigit(cursor.peek())) {
        value = value * 10u + static_cast<std::uint32_t>(cursor.peek() - '0');
        cursor.step();
        if (cursor.peek() == '.') {
            // The digits go on after the point, so "12.5" gives 125.
            messages += MSG_DOT;
            cursor.step();
        }
    }
    // Passes the separator, whatever it is. It also makes every number item use at least one
    // character, without which parseRecord could loop forever.
    cursor.step();
    return value;
}

int LotReads::nextByte() {
    if (at_ == size_) {
        if (ended_) return -1;
        const long long got = bytes_.read(buffer_, sizeof buffer_);
        if (got <= 0) {
            // Kept, so the source is not asked again after its end or a failure. Bytes before a
            // failure are still delivered; only failed() tells the two apart.
            ended_ = true;
            failed_ = got < 0;
            return -1;
        }
        at_ = 0;
        size_ = static_cast<std::size_t>(got);
    }
    // Through unsigned char, so that byte 0xFF gives 255 and not the -1 of the end.
    return static_cast<unsigned char>(buffer_[at_++]);
}

int LotReads::nextChar() {
    int c = pending_;
    pending_ = -1;
    if (c < 0) c = nextByte();
    if (c != '\r') return c;
    // A CR without LF is delivered as it is, and the character behind it waits for the next call.
    // In CR CR LF the second CR is thus still joined with its LF.
    pending_ = nextByte();
    if (pending_ != '\n') return c;
    pending_ = -1;
    return '\n';
}

bool LotReads::next(std::string& read) {
    std::string text;
    int c = -1;
    const int line = nextLine_;
    // The size is tested first, so a full buffer takes no character that would be lost. A line of
    // 300 characters gives reads of 254 and of 46 plus the LF.
    while (text.size() < LOT_LINE_MAX - 1 && (c = nextChar()) >= 0) {
        text += static_cast<char>(c);
        if (c == '\n') {
            ++nextLine_;
            break;
        }
    }
    // Tested before the cut at a NUL: a read that starts with one is handed out empty, not taken
    // for the end.
    if (text.empty()) return false;
    line_ = line;
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    read = std::move(text);
    return true;
}

std::vector<std::string> splitLotReads(std::string_view fileText) {
    TextBytes bytes(fileText);
    LotReads source(bytes);
    std::vector<std::string> reads;
    std::string read;
    while (source.next(read)) reads.push_back(read);
    return reads;
}

LotImport parseLotText(std::string_view fileText, std::int32_t maxRecords) {
    TextBytes bytes(fileText);
    LotReads reads(bytes);
    return parseLot(reads, maxRecords);
}

LotImport parseLot(const std::vector<std::string>& reads, std::int32_t maxRecords) {
    VectorReads source(reads);
    return parseLot(source, maxRecords);
}

LotImport parseLot(LotReadSource& reads, std::int32_t maxRecords,
                   const std::function<void(const std::string&)>& tell) {
    return LotParser(reads, maxRecords, tell).run();
}
