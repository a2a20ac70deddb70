// Sets a table layout on TableDef and TableFile (see table_setup.h).
#include "common/table_setup.h"

// Copies one TableLayout onto the editor's definition and onto the table file, numbering columns
// from 0 in layout order in both, so an index means the same column in either.
void defineTableLayout(TableDef& def, const TableLayout& layout) {
    const auto columns = static_cast<std::int16_t>(layout.columns.size());
    def.setTitle(layout.title);
    def.setColumnCount(columns);
    def.setVisibleRows(VISIBLE_ROWS);
    for (std::int16_t col = 0; col < columns; ++col) {
        const ColumnLayout& column = layout.columns[static_cast<std::size_t>(col)];
        def.setHeading(column.heading, col);
        def.setWidth(column.width, col);
        def.setFormat(column.format, col);
    }
    def.finish();
}

// Extra_chainages calls this before load(). The types set here also decide which writes in
// tablelib.h go through: setCellDouble skips a column that is not COL_DOUBLE.
void defineTableFile(TableFile& file, const TableLayout& layout, int number) {
    file.setStorage(layout.storage);
    const auto columns = static_cast<std::int16_t>(layout.columns.size());
    for (std::int16_t col = 0; col < columns; ++col) {
        file.setColumnType(layout.columns[static_cast<std::size_t>(col)].type, col);
    }
    // With extra_chainages' layout, number 7 gives lsext007.
    file.setNamePattern(layout.namePattern);
    file.setNumber(number);
}
