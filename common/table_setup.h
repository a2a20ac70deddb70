// A program's table as the job data library lays it out (table_layouts.h),
// set on the table library's objects.
#pragma once

#include <cstdint>

#include "common/tablelib.h"
#include "jobdata/table_layouts.h"

// Rows the editor shows, in every program.
constexpr std::int16_t VISIBLE_ROWS = 17;

// Title, columns, headings, widths and formats.
void defineTableLayout(TableDef& def, const TableLayout& layout);
// Storage, column types and the file name of table `number`.
void defineTableFile(TableFile& file, const TableLayout& layout, int number);
