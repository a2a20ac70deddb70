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
    std::vector<std::string_view> views;
    std::string unquoted;
    const bool split = splitCsvLine(line, views, unquoted, dialect);
    fields.assign(views.begin(), views.end());
    return split;
}

bool splitCsvLine(std::string_view line, std::vector<std::string_view>& fields,
                  std::string& unquoted, CsvDialect dialect) {
    fields.clear();
    unquoted.clear();
    // A field's text is never longer than the line: the views into it stay.
    unquoted.reserve(line.size());
    std::size_t at = 0;
    for (;;) {
        std::string_view field;
        if (dialect.trimBlanks) at = skipBlanks(line, at);
        if (at < line.size() && line[at] == '"') {
            const std::size_t begin = ++at;
            std::size_t copied = std::string::npos;  // where its text begins in `unquoted`
            for (;;) {
                if (at >= line.size()) return false;  // the quote is never closed
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        if (copied == std::string::npos) {
                            copied = unquoted.size();
                            unquoted.append(line.substr(begin, at - begin));
                        }
                        unquoted += '"';
                        at += 2;
                        continue;
                    }
                    break;
                }
                if (copied != std::string::npos) unquoted += line[at];
                ++at;
            }
            field = copied == std::string::npos ? line.substr(begin, at - begin)
                                                : std::string_view(unquoted).substr(copied);
            ++at;  // the closing quote
            if (dialect.trimBlanks) at = skipBlanks(line, at);
            if (at < line.size() && line[at] != dialect.separator) return false;
        } else {
            // Fields are short: a plain look beats a call of memchr.
            std::size_t end = at;
            while (end < line.size() && line[end] != dialect.separator) ++end;
            field = line.substr(at, end - at);
            if (dialect.trimBlanks) {
                while (!field.empty() && isBlank(field.back())) field.remove_suffix(1);
            }
            at = end;
        }
        fields.push_back(field);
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
        // Without this break, end + 1 would wrap to 0, nothing would be removed and the loop would
        // never finish.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

}  // namespace svjob
