// The lot file's format as pure functions (see lot_parse.h).
#include "jobdata/lot_parse.h"

#include <cstdlib>

#include "jobdata/table_layouts.h"

namespace {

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
    const std::string rest(cursor.text.substr(cursor.pos));
    return std::strtod(rest.c_str(), nullptr);
}

// What ended a record: the end mark of its read, or the file running out
// in a line-break item.
enum class RecordEnd { Mark, FileEnd };

class LotParser {
public:
    LotParser(const std::vector<std::string>& reads, std::int32_t maxRecords)
        : reads_(reads), maxRecords_(maxRecords) {}

    LotImport run() {
        while (next_ < reads_.size()) {
            if (result_.records >= maxRecords_) {
                result_.overflow = true;
                break;
            }
            row_ = static_cast<std::int16_t>(result_.records);
            ++result_.records;
            fields_ = 0;
            cursor_ = LotCursor{reads_[next_++], 0};
            if (parseRecord() == RecordEnd::FileEnd) break;
        }
        return result_;
    }

private:
    const std::vector<std::string>& reads_;
    std::int32_t maxRecords_;
    std::size_t next_ = 0;
    LotImport result_;
    LotCursor cursor_;
    std::int16_t row_ = 0;
    // Point items met in the record; it stops counting once past the
    // third, so a long record never wraps back to storing points.
    int fields_ = 0;

    RecordEnd parseRecord() {
        for (;;) {
            const char first = cursor_.peek();
            if (cursor_.atEnd() || first == 'e' || first == 'E') return RecordEnd::Mark;
            cursor_.skipBlanks();
            if (cursor_.atEnd()) return RecordEnd::Mark;
            if (cursor_.peek() == '\n') {
                if (next_ >= reads_.size()) return RecordEnd::FileEnd;
                cursor_ = LotCursor{reads_[next_++], 0};
                continue;
            }
            parseItem();
        }
    }

    void parseItem() {
        const char c = cursor_.peek();
        const char after =
            cursor_.pos + 1 < cursor_.text.size() ? cursor_.text[cursor_.pos + 1] : '\0';
        if ((c == 'L' || c == 'l') && (after == 'o' || after == 'O')) {
            parseChainage();
        } else if (c == 'L' || c == 'l' || c == 'P' || c == 'p') {
            cursor_.step();
            readLotNumber(cursor_, result_.messages);
        } else if (c == 'D' || c == 'd') {
            cursor_.step(2);
            readLotNumber(cursor_, result_.messages);
        } else {
            storePoint(readLotNumber(cursor_, result_.messages));
        }
    }

    void parseChainage() {
        cursor_.step(3);
        if (cursor_.peek() == '*') cursor_.step();
        LotCell cell;
        cell.col = SKEW_COL_CHAINAGE;
        cell.row = row_;
        cell.chainage = readChainage(cursor_);
        result_.cells.push_back(cell);
        const std::size_t comma = cursor_.text.find(',', cursor_.pos);
        cursor_.pos = comma == std::string_view::npos ? cursor_.text.size() : comma + 1;
    }

    void storePoint(std::uint32_t value) {
        if (fields_ >= 3) {
            result_.messages += MSG_EXTRA_POINT;
            return;
        }
        LotCell cell;
        cell.col = static_cast<std::int16_t>(SKEW_COL_LEFT + fields_);
        cell.row = row_;
        cell.point = static_cast<std::uint16_t>(value & 0xFFFFu);
        result_.cells.push_back(cell);
        ++fields_;
    }
};

}  // namespace

void LotCursor::step(std::size_t n) {
    pos = pos + n > text.size() ? text.size() : pos + n;
}

void LotCursor::skipBlanks() {
    while (!atEnd() && isBlank(text[pos])) ++pos;
}

std::uint32_t readLotNumber(LotCursor& cursor, std::string& messages) {
    std::uint32_t value = 0;
    cursor.skipBlanks();
    if (cursor.peek() == '-') messages += MSG_SIGN;
    if (cursor.peek() == '+') messages += MSG_SIGN;
    while (isDigit(cursor.peek())) {
        value = value * 10u + static_cast<std::uint32_t>(cursor.peek() - '0');
        cursor.step();
        if (cursor.peek() == '.') {
            messages += MSG_DOT;
            cursor.step();
        }
    }
    cursor.step();
    return value;
}

std::vector<std::string> splitLotReads(std::string_view fileText) {
    std::string text;
    text.reserve(fileText.size());
    for (std::size_t i = 0; i < fileText.size(); ++i) {
        if (fileText[i] == '\r' && i + 1 < fileText.size() && fileText[i + 1] == '\n') continue;
        text += fileText[i];
    }
    std::vector<std::string> reads;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t len = 0;
        while (pos + len < text.size() && len < LOT_LINE_MAX - 1) {
            if (text[pos + len++] == '\n') break;
        }
        std::string read = text.substr(pos, len);
        const std::size_t nul = read.find('\0');
        if (nul != std::string::npos) read.resize(nul);
        reads.push_back(read);
        pos += len;
    }
    return reads;
}

LotImport parseLot(const std::vector<std::string>& reads, std::int32_t maxRecords) {
    return LotParser(reads, maxRecords).run();
}
