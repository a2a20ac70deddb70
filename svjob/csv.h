// Comma-separated text: splitting a line into its fields and quoting a
// field on the way out, with double quotes as spreadsheets write them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace svjob {

// How a file separates its fields: a comma, or (where the decimal point is a
// comma) a semicolon; and whether blanks around a field, and around the
// quotes of a quoted one, are taken off, as instruments write them.
struct CsvDialect {
    char separator = ',';
    bool trimBlanks = false;
};

// The fields of one line (without its line end). A field may be enclosed in
// double quotes, then it may hold separators, and "" stands for one quote.
// False when a quoted field is not closed, or text follows its closing quote.
bool splitCsvLine(std::string_view line, std::vector<std::string>& fields, CsvDialect dialect = {});
// The same fields as views, none copied but a quoted field that holds "":
// those are written to `unquoted`, whose earlier text the call drops.
bool splitCsvLine(std::string_view line, std::vector<std::string_view>& fields,
                  std::string& unquoted, CsvDialect dialect = {});

// The field as it goes into a line: unchanged unless it holds a comma, a
// quote or a control character (a line end, an escape), then quoted.
std::string csvField(std::string_view text);
// The same field appended to `text`.
void appendCsvField(std::string& text, std::string_view field);

// The text cut into lines at LF, a CR before the LF taken off. A last line
// without its LF is a line too; a UTF-8 byte order mark at the start (as
// office software writes it) is not part of the first line.
std::vector<std::string_view> textLines(std::string_view text);

}  // namespace svjob
