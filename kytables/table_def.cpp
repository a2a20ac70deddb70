// TableDef: the table layout the programs define, kept within what the
// editor can show, and the progress marks of a running command.
#include "kytables/table_def.h"

#include <algorithm>

#include "kytables/ui.h"

namespace {

constexpr int MAX_COLUMNS = 16;
constexpr int MAX_WIDTH = 80;
constexpr int MAX_VISIBLE_ROWS = 20;  // rows 3..22, above the status line

std::string textOf(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// Tests against the columns that exist now, so setColumnCount has to come before the heading,
// width and format of a column; earlier calls are dropped silently.
bool validColumn(const std::vector<TableDef::Column>& columns, std::int16_t col) {
    return col >= 0 && col < static_cast<int>(columns.size());
}

}  // namespace

void TableDef::setTitle(const char* text) {
    title_ = textOf(text);
}

void TableDef::setColumnCount(std::int16_t count) {
    // A count of 20 gives 16 columns, -3 gives none. Columns that remain keep their settings,
    // added ones start with the defaults of Column.
    columns_.resize(static_cast<std::size_t>(std::clamp<int>(count, 0, MAX_COLUMNS)));
}

void TableDef::setVisibleRows(std::int16_t rows) {
    // Stored unchecked, as widths are; finish brings both into range.
    visibleRows_ = rows;
}

void TableDef::setHeading(const char* text, std::int16_t col) {
    if (validColumn(columns_, col)) columns_[col].heading = textOf(text);
}

void TableDef::setWidth(std::int16_t characters, std::int16_t col) {
    if (validColumn(columns_, col)) columns_[col].width = characters;
}

void TableDef::setFormat(const char* format, std::int16_t col) {
    if (validColumn(columns_, col)) columns_[col].format = textOf(format);
}

void TableDef::finish() {
    // Without any column the table gets one with the default width and format, so columns() is not
    // empty after this.
    if (columns_.empty()) columns_.resize(1);
    for (Column& c : columns_) c.width = std::clamp(c.width, 1, MAX_WIDTH);
    visibleRows_ = std::clamp(visibleRows_, 1, MAX_VISIBLE_ROWS);
}

void TableDef::progress(const char* text) {
    kyt::ui().progress(text != nullptr ? text : "");
}
