// Encodes and decodes the "ascii" table file (see table_format_ascii.h).
#include "jobdata/table_format_ascii.h"

#include <charconv>
#include <cstdint>

#include "jobdata/table_format_types.h"

namespace kyt {
namespace {

const char* typeName(int type) {
    return type == COL_UNSIGNED ? "unsigned" : "double";
}

// Room for a cell's text: the longest is a double's, 24 characters.
constexpr std::size_t CELL_ROOM = 32;

// The cell's text at `at`, which has CELL_ROOM characters of room; gives
// its end.
char* putCell(char* at, int type, const TableCell& cell) {
    return type == COL_UNSIGNED ? std::to_chars(at, at + CELL_ROOM, cell.u).ptr
                                : std::to_chars(at, at + CELL_ROOM, cell.d).ptr;
}

// Hands out the text line by line, without the LF and a CR before it.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    // False at the end of the text or at a last line without its LF.
    bool next(std::string_view& line) {
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos) {
            cutShort_ = pos_ < text_.size();
            return false;
        }
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = end + 1;
        return true;
    }
    bool cutShort() const { return cutShort_; }
    bool atEnd() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    size_t pos_ = 0;
    bool cutShort_ = false;
};

// The line's words between single blanks; two blanks in a row, or a blank
// at either end, give an empty word (which no value reads as). `words` is
// kept from line to line, so a table's rows allocate it once.
void splitWords(std::string_view line, std::vector<std::string_view>& words) {
    words.clear();
    size_t start = 0;
    for (;;) {
        size_t blank = line.find(' ', start);
        if (blank == std::string_view::npos) break;
        words.push_back(line.substr(start, blank - start));
        start = blank + 1;
    }
    words.push_back(line.substr(start));
}

template <typename Number>
bool parseWhole(std::string_view word, Number& value) {
    if (word.empty() || word.front() < '0' || word.front() > '9') return false;
    auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

bool parseDouble(std::string_view word, double& value) {
    if (word.empty()) return false;
    auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

bool parseCell(std::string_view word, int type, TableCell& cell) {
    if (type == COL_UNSIGNED) return parseWhole(word, cell.u);
    return parseDouble(word, cell.d);
}

// "columns N t1 .. tN" naming exactly the expected types.
bool columnsLineMatches(std::string_view line, const std::vector<int>& types) {
    std::string expected = "columns " + std::to_string(types.size());
    for (int type : types) expected += std::string(" ") + typeName(type);
    return line == expected;
}

bool parseRowCount(std::string_view line, std::uint32_t& count) {
    constexpr std::string_view prefix = "rows ";
    if (line.substr(0, prefix.size()) != prefix) return false;
    return parseWhole(line.substr(prefix.size()), count);
}

bool parseRow(std::string_view line, const std::vector<int>& types, TableRow& row,
              std::vector<std::string_view>& words) {
    row.assign(types.size(), TableCell{});
    if (types.empty()) return line.empty();
    splitWords(line, words);
    if (words.size() != types.size()) return false;
    for (size_t col = 0; col < types.size(); ++col) {
        if (!parseCell(words[col], types[col], row[col])) return false;
    }
    return true;
}

bool fail(std::string& error, const char* reason) {
    error = reason;
    return false;
}

}  // namespace

std::string encodeAscii(const std::vector<int>& types, TableRowsView rows) {
    std::string out = "KYTABLES ascii 1\ncolumns " + std::to_string(types.size());
    for (int type : types) out += std::string(" ") + typeName(type);
    out += "\nrows " + std::to_string(rows.size()) + "\n";
    // A row is put together in a buffer with room for its longest text and
    // appended whole.
    std::string line(types.size() * (CELL_ROOM + 1) + 1, '\0');
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TableRow& row = rows[i];
        char* at = line.data();
        for (size_t col = 0; col < types.size(); ++col) {
            if (col > 0) *at++ = ' ';
            at = putCell(at, types[col], col < row.size() ? row[col] : TableCell{});
        }
        *at++ = '\n';
        out.append(line.data(), at);
    }
    return out;
}

bool decodeAscii(std::string_view text, const std::vector<int>& types, std::vector<TableRow>& rows,
                 std::string& error) {
    Lines lines(text);
    std::string_view line;
    if (!lines.next(line) || line != "KYTABLES ascii 1") return fail(error, "not an ascii table");
    if (!lines.next(line) || !columnsLineMatches(line, types)) {
        return fail(error, "wrong columns");
    }
    std::uint32_t count = 0;
    if (!lines.next(line) || !parseRowCount(line, count)) return fail(error, "bad row count");
    if (count > static_cast<std::uint32_t>(MAX_TABLE_ROWS)) return fail(error, "too many rows");
    rows.assign(count, TableRow{});
    std::vector<std::string_view> words;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!lines.next(line)) return fail(error, "cut short");
        if (!parseRow(line, types, rows[i], words)) return fail(error, "a value does not read");
    }
    if (lines.cutShort() || !lines.atEnd()) return fail(error, "extra text after the rows");
    return true;
}

}  // namespace kyt
