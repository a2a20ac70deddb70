// The lot file's format, as pure functions: the file's text cut into the
// reads of a 255-character line buffer, and those reads parsed into the
// cells of the skew table and the messages the user is shown.
//
// A record begins at the start of a read and ends at an end mark ('e' or
// 'E', or the end of the text, at an item boundary). Items: a line feed
// goes on with the next read; "Lo?" (any case) and an optional '*' is the
// chainage, read as atof does and closed by the next ','; 'L', 'P' and
// 'D?' items are read and dropped; anything else is a point number, the
// first three going to Left, Center and Right Pt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The line buffer: each read gives at most LOT_LINE_MAX - 1 characters.
constexpr int LOT_LINE_MAX = 255;

// The file's bytes, a chunk at a time.
class LotByteSource {
public:
    virtual ~LotByteSource() = default;
    // Up to `count` bytes into `into`: how many, 0 at the end, -1 when the
    // file cannot be read on.
    virtual long long read(char* into, std::size_t count) = 0;
};

// The reads the parser takes, one at a time as it needs them.
class LotReadSource {
public:
    virtual ~LotReadSource() = default;
    // The next read into `read`; false at the end (then `read` is as it was).
    virtual bool next(std::string& read) = 0;
    // The file's line (from 1) the last read starts in; 0 when not known.
    virtual int line() const { return 0; }
};

// The file's text as the reads of the line buffer deliver it: CR LF has
// become LF (a text stream), each read ends after its LF or when the buffer
// is full, and its text ends at a NUL byte, as a C string does. Only a
// chunk of the file is held at a time.
class LotReads : public LotReadSource {
public:
    explicit LotReads(LotByteSource& bytes) : bytes_(bytes) {}
    bool next(std::string& read) override;
    // Counted by the line ends, so a line cut into several reads, or one
    // whose text a NUL ended, counts once.
    int line() const override { return line_; }
    // The file could not be read to its end.
    bool failed() const { return failed_; }

private:
    LotByteSource& bytes_;
    char buffer_[65536];
    std::size_t at_ = 0, size_ = 0;
    bool ended_ = false, failed_ = false;
    int pending_ = -1;  // a character read ahead after a CR
    int line_ = 0, nextLine_ = 1;

    int nextByte();  // -1 at the end
    int nextChar();  // nextByte with CR LF as LF
};

// All the reads of a text held in memory (see LotReads).
std::vector<std::string> splitLotReads(std::string_view fileText);

// One cell the import stores: a chainage (column 0, double) or a point
// number (columns 1 to 3, 16-bit unsigned).
struct LotCell {
    std::int16_t col = 0;
    std::int16_t row = 0;
    double chainage = 0.0;
    std::uint16_t point = 0;
    bool operator==(const LotCell&) const = default;
};

// One item message alone and the line of the lot file it is about.
struct LotMessage {
    int line = 0;  // from 1; 0 when the source does not know its lines
    std::string text;
    bool operator==(const LotMessage&) const = default;
};

// The messages the import keeps one by one: a list for a person to read,
// and memory bounded whatever the file holds.
constexpr std::size_t LOT_ITEMS_HELD = 1000;

struct LotImport {
    // In the order the file gives them, but one chainage cell per record,
    // at the place of its first, holding the last (so that the cells stay
    // within four a record whatever the file holds).
    std::vector<LotCell> cells;
    std::string messages;           // the item messages, in order (see parseLot)
    std::vector<LotMessage> items;  // the first LOT_ITEMS_HELD of them one by one
    long long messageCount = 0;     // all of them
    std::int32_t records = 0;       // rows begun: the table's new row count
    bool overflow = false;          // more records than the table can take
};

// Parses the reads. At most maxRecords records are taken; a further one
// sets overflow and ends the import.
LotImport parseLot(const std::vector<std::string>& reads, std::int32_t maxRecords);
// The same, taking the reads from `reads` as it needs them. When `tell` is
// given, messages are handed to it whenever they pass LOT_MESSAGES_HELD
// bytes, and only the last of them stay in the import's `messages`: a file
// of any size is parsed in memory bounded by the table's capacity.
constexpr std::size_t LOT_MESSAGES_HELD = 4096;
LotImport parseLot(LotReadSource& reads, std::int32_t maxRecords,
                   const std::function<void(const std::string&)>& tell = {});
// A text held in memory parsed as a file is (see LotReads), the messages
// with their lines.
LotImport parseLotText(std::string_view fileText, std::int32_t maxRecords);

// The cursor over one read's text, and readLotNumber on it.
struct LotCursor {
    std::string_view text;
    std::size_t pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[pos]; }
    // Steps over up to n characters, never past the end of the text.
    void step(std::size_t n = 1);
    void skipBlanks();
};

// Reads digits (a '.' after a digit is skipped with a message, a sign gives
// a message and no digits), then steps over one more character. Messages
// are appended to `messages`.
std::uint32_t readLotNumber(LotCursor& cursor, std::string& messages);
