// Comma-separated fields and the lines of a text.
#include "svjob/csv.h"

namespace svjob {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t skipBlanks(std::string_view line, std::size_t at) {
    while (at < line.size() && isBlank(line[at])) ++at;
    return at;
}

}  // namespace

bool splitCsvLine(std::string_view line, std::vector<std::string>& fields, CsvDialect dialect) {
    fields.clear();
    std::size_t at = 0;
    for (;;) {
        std::string field;
        if (dialect.trimBlanks) at = skipBlanks(line, at);
        if (at < line.size() && line[at] == '"') {
            ++at;
            for (;;) {
                if (at >= line.size()) return false;  // the quote is never closed
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            if (dialect.trimBlanks) at = skipBlanks(line, at);
            if (at < line.size() && line[at] != dialect.separator) return false;
        } else {
            std::size_t end = line.find(dialect.separator, at);
            if (end == std::string_view::npos) end = line.size();
            std::string_view text = line.substr(at, end - at);
            if (dialect.trimBlanks) {
                while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
            }
            field.assign(text);
            at = end;
        }
        fields.push_back(std::move(field));
        if (at >= line.size()) return true;
        ++at;  // the separator
    }
}

namespace {

// A comma, a quote or a control character (a line end among them): such a
// field goes in quotes, so that its bytes stay inside it.
bool needsQuotes(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ',' || c == '"' || byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

}  // namespace

std::string csvField(std::string_view text) {
    std::string field;
    appendCsvField(field, text);
    return field;
}

void appendCsvField(std::string& text, std::string_view field) {
    if (!needsQuotes(field)) {
        text += field;
        return;
    }
    text += '"';
    for (char c : field) {
        if (c == '"') text += '"';
        text += c;
    }
    text += '"';
}

std::vector<std::string_view> textLines(std::string_view text) {
    constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
    if (text.substr(0, BYTE_ORDER_MARK.size()) == BYTE_ORDER_MARK) {
        text.remove_prefix(BYTE_ORDER_MARK.size());
    }
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace svjob
