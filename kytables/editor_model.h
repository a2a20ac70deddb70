// The table editor's pure editing model: the cell cursor, the entry being
// typed and what each key does to them and to the table. No screen here.
#pragma once

#include <cstdint>
#include <string>

#include "kytables/edit_history.h"

class TableFile;

namespace kyt {

// The longest entry a cell takes; further characters are refused.
constexpr std::size_t MAX_ENTRY_LENGTH = 40;

struct EditorModel {
    std::int32_t row = 0;  // the cursor; endRow is the empty line below the last row
    int col = 0;
    std::int32_t top = 0;  // the first row shown
    int visibleRows = 17;
    int columns = 0;  // the columns that can be edited
    bool editing = false;
    std::string entry;
    // The edits of the table, for Ctrl-U (take back) and Ctrl-R (put back).
    EditHistory history;
};

enum class EditorAction { NONE, LEAVE, HELP, MENU };

struct KeyOutcome {
    EditorAction action = EditorAction::NONE;
    int menuIndex = -1;   // for MENU: 0, 1 or 2
    std::string message;  // for the status line; empty: none
};

// Puts the model on the table's first cell (the empty line of an empty table).
void openModel(EditorModel& model, TableFile& file, int columns, int visibleRows);

// Brings the cursor and the first row shown back into the table's range,
// after anything (a menu command) may have changed the table.
void clampModel(EditorModel& model, TableFile& file);

// A menu command's changes to the rows, as one edit: called before it runs
// and after it. The counters it left are brought into range first, so that
// the edit is what the table shows changed (a command that only left
// counters out of range is no edit).
void beginCommandEdit(EditorModel& model, const TableFile& file);
void endCommandEdit(EditorModel& model, TableFile& file);

// Applies one key (kytables/keys.h). An entry in progress is stored first
// by every key that moves, changes rows, runs a command or leaves; an
// invalid entry is then dropped with its message and the key goes no further.
// Every key that changes the table is an edit that Ctrl-U takes back (the
// cursor goes to the first row it changed) and Ctrl-R puts back; while a
// value is typed Ctrl-U drops it, as Esc does.
KeyOutcome applyEditorKey(EditorModel& model, TableFile& file, int key);

}  // namespace kyt
