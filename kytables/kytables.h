// The table library: table layouts, table files, the full-screen table
// editor and pop-up text windows, for a text console of 80x25.
#pragma once

#include "kytables/console.h"
#include "kytables/table_def.h"
#include "kytables/table_editor.h"
#include "kytables/table_file.h"
#include "kytables/text_window.h"
