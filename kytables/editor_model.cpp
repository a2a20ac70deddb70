// The table editor's pure editing model: cursor moves, entries, rows.
#include "kytables/editor_model.h"

#include <algorithm>
#include <string>

#include "compiler/gcc_restrict.h"
#include "kytables/editor_entry.h"
#include "kytables/editor_format.h"
#include "kytables/keys.h"
#include "kytables/table_file.h"

namespace kyt {

namespace {

// Turns each key into a change of the cursor, the typed entry or the table's rows, and hands back
// what the caller must still do itself. applyEditorKey is the way in: it clamps the model, opens
// an undo step if the key may change rows, passes the key to editingKey or commandKey according to
// m.editing, closes the step and clamps again. While a value is typed, editingKey collects
// characters; a key that ends the entry stores it and then goes on to commandKey. The handlers may
// therefore leave the cursor out of range for a moment, since the closing clamp repairs it.
const char* const TABLE_FULL = "The table is full: it holds at most 32767 rows";

// endRow is exclusive, so rows 0 to 9 have endRow 10 and give 9. An empty table gives firstRow,
// which is then the empty line.
std::int32_t lastRow(const TableFile& file) {
    return file.endRow > file.firstRow ? file.endRow - 1 : file.firstRow;
}

// These characters open an entry without Enter. A blank or a letter does not, though editingKey
// accepts both once an entry is open.
bool startsEntry(int key) {
    return (key >= '0' && key <= '9') || key == '.' || key == '-' || key == '+';
}

bool isPrintable(int key) {
    return key >= 0x20 && key <= 0x7E;
}

bool isMove(int key) {
    switch (key) {
        case KEY_UP:
        case KEY_DOWN:
        case KEY_LEFT:
        case KEY_RIGHT:
        case KEY_TAB:
        case KEY_BTAB:
        case KEY_PGUP:
        case KEY_PGDN:
        case KEY_HOME:
        case KEY_END:
            return true;
        default:
            return false;
    }
}

// The keys that end an entry by storing it before they act.
bool storesEntry(int key) {
    switch (key) {
        case KEY_ENTER:
        case KEY_F2:
        case KEY_INSERT:
        case CTRL_N:
        case KEY_DELETE:
        case CTRL_Y:
        case KEY_F5:
        case KEY_F6:
        case KEY_F7:
        case KEY_F10:
            return true;
        default:
            return isMove(key);
    }
}

// The keys that may change the table's rows: each such change is an edit.
bool changesRows(const EditorModel& m, int key) {
    // While a value is typed even an arrow key counts, because it stores the entry before it
    // moves. Otherwise only inserting and deleting touch rows; undo and redo are left out, so that
    // they are not recorded as edits themselves.
    if (m.editing) return storesEntry(key);
    return key == KEY_INSERT || key == CTRL_N || key == KEY_DELETE || key == CTRL_Y;
}

void stopEditing(EditorModel& m) {
    m.editing = false;
    m.entry.clear();
}

// Stores the entry in the current cell; on the empty line the row is made
// first, so its other cells are 0 and not values left over in storage.
bool storeEntry(EditorModel& m, TableFile& file, std::string& message) {
    double value = 0.0;
    int type = file.columnType(m.col);
    bool valid = parseEntry(m.entry, type, value, message);
    // This must follow parseEntry, which reads the entry that is cleared here, and precede the
    // check, so that an invalid entry is dropped too.
    stopEditing(m);
    if (!valid) return false;
    if (m.row >= file.endRow) {
        if (m.row >= MAX_TABLE_ROWS || !file.insertRow(file.endRow)) {
            message = TABLE_FULL;
            return false;
        }
    }
    auto row = static_cast<std::int16_t>(m.row);
    auto col = static_cast<std::int16_t>(m.col);
    // setCell gets only an address, so the variable behind it must have the type the column
    // stores: 16 bits unsigned for COL_UNSIGNED, a double for the rest.
    if (type == COL_UNSIGNED) {
        auto u = static_cast<std::uint16_t>(value);
        file.setCell(&u, col, row);
    } else {
        file.setCell(&value, col, row);
    }
    return true;
}

// Past the last column it goes to the first cell of the next row: with 3 columns, row 5 column 2
// leads to row 6 column 0. From the last row it reaches the empty line, and at that line's last
// column it stays put.
void nextCell(EditorModel& m, const TableFile& file) {
    if (m.col + 1 < m.columns) {
        ++m.col;
    } else if (m.row < file.endRow) {
        m.col = 0;
        ++m.row;
    }
}

void previousCell(EditorModel& m, const TableFile& file) {
    if (m.col > 0) {
        --m.col;
    } else if (m.row > file.firstRow) {
        m.col = std::max(0, m.columns - 1);
        --m.row;
    }
}

// Up and Down step without a check and rely on the clampModel that ends applyEditorKey. Left and
// Right stop at the row's ends, unlike Tab, which wraps.
void move(EditorModel& m, const TableFile& file, int key) {
    std::int32_t before = m.row;
    switch (key) {
        case KEY_UP:
            --m.row;
            break;
        case KEY_DOWN:
            ++m.row;
            break;
        case KEY_LEFT:
            m.col = std::max(0, m.col - 1);
            break;
        case KEY_RIGHT:
            m.col = std::min(std::max(0, m.columns - 1), m.col + 1);
            break;
        case KEY_TAB:
            nextCell(m, file);
            break;
        case KEY_BTAB:
            previousCell(m, file);
            break;
        case KEY_PGUP:
            m.row = std::max(file.firstRow, m.row - m.visibleRows);
            m.top -= before - m.row;  // the page turns with the cursor
            break;
        case KEY_PGDN:
            // The outer max keeps the cursor on the empty line: with last row 9 and the cursor on
            // 10, the inner min gives 9, which would move it up.
            m.row = std::max(m.row, std::min(m.row + m.visibleRows, lastRow(file)));
            m.top += m.row - before;
            break;
        case KEY_HOME:
            m.row = file.firstRow;
            break;
        case KEY_END:
            m.row = lastRow(file);
            break;
        default:
            break;
    }
}

// Ctrl-U or Ctrl-R: the table as it was before the last edit, or after
// the last one taken back, and the cursor on its row; what the status line
// says.
const char* historyStep(EditorModel& m, TableFile& file, bool back) {
    std::int32_t row = 0;
    if (!(back ? m.history.undo(file, row) : m.history.redo(file, row))) {
        return back ? "No edit to take back" : "No edit to put back";
    }
    // Set only on success, so a refused undo or redo leaves the cursor where it was.
    m.row = row;
    return back ? "Edit taken back; Ctrl-R puts it back" : "Edit put back";
}

KeyOutcome commandKey(EditorModel& m, TableFile& file, int key) {
    KeyOutcome out;
    // Without editable columns there is no cell to work on, so only leaving and help get through;
    // the code below may index column m.col.
    if (m.columns == 0 && key != KEY_ESC && key != KEY_F10 && key != KEY_F1) return out;
    switch (key) {
        case KEY_ESC:
        case KEY_F10:
            out.action = EditorAction::LEAVE;
            break;
        case KEY_F1:
            out.action = EditorAction::HELP;
            break;
        case KEY_F5:
        case KEY_F6:
        case KEY_F7:
            out.action = EditorAction::MENU;
            // F5, F6 and F7 give 0, 1 and 2.
            out.menuIndex = key - KEY_F5;
            break;
        case KEY_INSERT:
        case CTRL_N:
            // The new row takes the cursor's place and the cursor stays on it; on the empty line
            // this appends a row.
            if (!file.insertRow(m.row)) out.message = TABLE_FULL;
            break;
        case KEY_DELETE:
        case CTRL_Y:
            if (m.row < file.endRow) {
                file.deleteRow(m.row);
            } else {
                out.message = "No row to delete here";
            }
            break;
        case CTRL_U:
        case CTRL_R:
            out.message = historyStep(m, file, key == CTRL_U);
            break;
        case KEY_ENTER:
        case KEY_F2:
            m.editing = true;
            // Editing starts from the stored value's exact text rather than its displayed form.
            // The empty line has no cell to read, so its entry starts empty.
            m.entry = m.row < file.endRow
                          ? exactCellText(file.columnType(m.col), file.cellAsDouble(m.col, m.row))
                          : std::string();
            break;
        default:
            // Tested before isPrintable, which is true for these characters as well. The key
            // becomes the whole entry and so replaces the old value.
            if (startsEntry(key)) {
                m.editing = true;
                m.entry = std::string(1, static_cast<char>(key));
            } else if (isPrintable(key)) {
                out.message = "Type a number to change the cell; F1 lists the keys";
            } else if (isMove(key)) {
                move(m, file, key);
            } else if (key >= KEY_F1 && key <= KEY_F12) {
                // A function key of no use here says so, like a menu key
                // without its command, rather than seem to be lost.
                GCC_RESTRICT_FALSE_POSITIVE_BEGIN
                out.message = "F" + std::to_string(key - KEY_F1 + 1) + " has no command here";
                GCC_RESTRICT_FALSE_POSITIVE_END
            }
            break;
    }
    return out;
}

KeyOutcome editingKey(EditorModel& m, TableFile& file, int key) {
    KeyOutcome out;
    // Any printable character is taken, even a letter; parseEntry judges the text only when it is
    // stored.
    if (isPrintable(key)) {
        if (m.entry.size() < MAX_ENTRY_LENGTH) m.entry += static_cast<char>(key);
        return out;
    }
    switch (key) {
        case KEY_BACKSPACE:
            if (!m.entry.empty()) m.entry.pop_back();
            return out;
        case KEY_ESC:
        case CTRL_U:
            stopEditing(m);
            return out;
        case KEY_F1:
            // Help leaves the entry open, so typing can go on afterwards.
            out.action = EditorAction::HELP;
            return out;
        default:
            break;
    }
    if (!storesEntry(key)) return out;
    if (!storeEntry(m, file, out.message)) return out;
    // These two stop here: passed on to commandKey they would open the next cell for editing at
    // once.
    if (key == KEY_ENTER || key == KEY_F2) {
        nextCell(m, file);
        return out;
    }
    return commandKey(m, file, key);
}

}  // namespace

void openModel(EditorModel& model, TableFile& file, int columns, int visibleRows) {
    // A fresh model also forgets the undo history of the table shown before.
    model = EditorModel{};
    model.columns = std::max(0, columns);
    model.visibleRows = std::max(1, visibleRows);
    file.clampCounters();
    model.row = file.firstRow;
    model.top = file.firstRow;
}

void clampModel(EditorModel& m, TableFile& file) {
    file.clampCounters();
    // The cursor may stand on the empty line below the last row; a full
    // table keeps it too, so that typing there is refused with a message.
    std::int32_t maxRow = std::max(file.endRow, file.firstRow);
    m.row = std::clamp(m.row, file.firstRow, maxRow);
    m.col = std::clamp(m.col, 0, std::max(0, m.columns - 1));
    // The lowest top still shows the empty line at the bottom: with firstRow 0, endRow 20 and 17
    // visible rows it is 4, showing rows 4 to 20.
    std::int32_t maxTop = std::max(file.firstRow, maxRow + 1 - m.visibleRows);
    m.top = std::clamp(m.top, file.firstRow, maxTop);
    if (m.row < m.top) m.top = m.row;
    // Scrolls just far enough to show the cursor: row 17 with top 0 and 17 visible rows gives top
    // 1.
    if (m.row >= m.top + m.visibleRows) m.top = m.row - m.visibleRows + 1;
}

// applyEditorKey only reports MENU and does not run the command, so its own undo step does not
// cover the command's changes; the caller needs this pair around it.
void beginCommandEdit(EditorModel& m, const TableFile& file) {
    m.history.before(file);
}

void endCommandEdit(EditorModel& m, TableFile& file) {
    file.clampCounters();
    m.history.after(file);
}

KeyOutcome applyEditorKey(EditorModel& m, TableFile& file, int key) {
    clampModel(m, file);
    // Decided before the key acts, because storing an entry clears m.editing and the same question
    // would then get another answer. The one result also keeps before and after paired.
    const bool edit = changesRows(m, key);
    if (edit) m.history.before(file);
    KeyOutcome out = m.editing ? editingKey(m, file, key) : commandKey(m, file, key);
    if (edit) m.history.after(file);
    clampModel(m, file);
    return out;
}

}  // namespace kyt
