// The column types of a table layout (see table_layouts.h).
#include "jobdata/table_layouts.h"

std::vector<int> columnTypes(const TableLayout& layout) {
    std::vector<int> types;
    for (const ColumnLayout& column : layout.columns) types.push_back(column.type);
    return types;
}
