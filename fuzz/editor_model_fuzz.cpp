// The table editor's model under any key stream and any table a command
// may leave behind: the cursor stays in the table (or on the empty line
// below it), the page shows the cursor, the table never grows past 32767
// rows, an edit starts from the cell's exact value and stores what was
// typed, Ctrl-U gives back the table as it was before the last edit (a
// command's as a whole) and Ctrl-R as it was after it, and every key takes
// bounded time (no hang).
//
// Input: a byte of column types (bits 0-4) and count (bits 5-7), a byte of
// editable columns and visible rows, a u16 of rows to start with (bits 14
// and 15 set: 32767 less bits 0-5, else bits 0-9), then the keys: a byte
// below 0xE0 is one of the keys below; 0xE0..0xFE take the next byte as a
// plain key code; 0xFF repeats the key of the next byte a number of times
// (a u16, 0..1023). A menu key runs a command that consumes a byte of what
// it does and its arguments.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "kytables/editor_entry.h"
#include "kytables/editor_model.h"
#include "kytables/keys.h"
#include "kytables/table_file.h"

namespace {

using namespace kyt;

const int KEYS[] = {'0',      '1',      '2',           '5',      '9',        '.',        '-',
                    '+',      'e',      'E',           ' ',      'x',        KEY_ENTER,  KEY_ESC,
                    KEY_TAB,  KEY_BTAB, KEY_BACKSPACE, KEY_UP,   KEY_DOWN,   KEY_LEFT,   KEY_RIGHT,
                    KEY_HOME, KEY_END,  KEY_PGUP,      KEY_PGDN, KEY_INSERT, KEY_DELETE, KEY_F1,
                    KEY_F2,   KEY_F3,   KEY_F5,        KEY_F6,   KEY_F7,     KEY_F10,    KEY_F12,
                    CTRL_N,   CTRL_Y,   0x01,          0x7f};
constexpr unsigned KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

// What one input may cost, so that a slow input does not pass for a hang:
// a key costs more in a table of many rows, since a row insert or delete
// moves every row the table holds (the rows kept past the end too: the
// most it ever held).
class WorkBudget {
public:
    bool spent() const { return left_ <= 0; }
    void charge(const TableFile& file) {
        most_ = std::max(most_, file.endRow);
        left_ -= 64 + most_;
    }

private:
    long long left_ = 4'000'000;
    std::int32_t most_ = 0;
};

// Rows to start with: a full or nearly full table, or up to 1023 rows.
// (Full tables are the slow inputs: a row insert or delete moves them all.)
std::int32_t startingRows(std::uint16_t code) {
    if ((code & 0xC000u) == 0xC000u) return MAX_TABLE_ROWS - (code & 0x3F);
    return code & 0x3FF;
}

int keyOf(std::uint8_t code) {
    return KEYS[code % KEY_COUNT];
}

void checkModel(const EditorModel& m, const TableFile& file) {
    fuzz::check(0 <= file.firstRow && file.firstRow <= file.endRow && file.endRow <= MAX_TABLE_ROWS,
                "the table's counters stay in 0..32767");
    fuzz::check(file.firstRow <= m.row && m.row <= file.endRow,
                "the cursor is on a row or the empty line below the last");
    fuzz::check(0 <= m.col && m.col < std::max(1, m.columns), "the cursor is in a column");
    fuzz::check(file.firstRow <= m.top && m.top <= m.row && m.row < m.top + m.visibleRows,
                "the page shows the cursor");
    fuzz::check(!m.editing || m.columns > 0, "only an editable column is edited");
    fuzz::check(m.editing || m.entry.empty(), "no entry is left without an edit");
    fuzz::check(m.entry.size() <= MAX_ENTRY_LENGTH, "an entry is never longer than a cell takes");
}

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The value an entry stores in the column, or false when it is refused.
bool entryValue(const std::string& entry, int type, double& value) {
    std::string why;
    if (!parseEntry(entry, type, value, why)) return false;
    if (type == COL_UNSIGNED) value = static_cast<std::uint16_t>(value);
    return true;
}

// Any value at all, NaN and infinities too, in a cell of the row.
void setAnyCell(fuzz::Input& in, TableFile& file, int row) {
    const auto col = static_cast<std::int16_t>(in.byte() % 8);
    const std::uint64_t bits = in.u64();
    double d = 0.0;
    std::memcpy(&d, &bits, sizeof d);
    const auto u = static_cast<std::uint16_t>(bits);
    file.setCell(file.columnType(col) == COL_UNSIGNED ? static_cast<const void*>(&u) : &d, col,
                 static_cast<std::int16_t>(row));
}

// A menu command: what the programs' commands do to a table (they set the
// counters directly and write cells anywhere). Most keep the table small:
// a full one makes every row insert and delete slow.
void runCommand(fuzz::Input& in, TableFile& file) {
    switch (in.byte() % 8) {
        case 0:
            file.endRow = static_cast<std::int32_t>(in.u32());
            file.firstRow = static_cast<std::int32_t>(in.u32());
            break;
        case 1:
            file.endRow = MAX_TABLE_ROWS + in.byte() - 128;
            break;
        case 2:
            setAnyCell(in, file, in.u16() % (MAX_TABLE_ROWS + 1));
            break;
        case 3:
        case 4:
            file.endRow = in.u16() % 1024;
            break;
        case 5:
        case 6:
            setAnyCell(in, file, in.u16() % 1024);
            break;
        default:
            break;
    }
}

// The table as the editor keeps it: its counters and the bits of every
// stored cell of its rows (read where they are kept: the typed access of
// every cell at every key would cost more than the editor's own work).
struct Shown {
    std::int32_t firstRow = 0, endRow = 0;
    std::uint64_t cells = 0;
    bool operator==(const Shown&) const = default;
};

Shown shownOf(const TableFile& file) {
    Shown shown{file.firstRow, file.endRow, 14695981039346656037u};
    const auto mix = [&shown](std::uint64_t bits) {
        shown.cells = (shown.cells ^ bits) * 1099511628211u;
    };
    const kyt::TableRowsView rows = file.data().rows(0, file.endRow);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        mix(rows[row].size());
        for (const kyt::TableCell& cell : rows[row]) mix(bitsOf(cell.d) ^ cell.u);
    }
    return shown;
}

// What Ctrl-U must give back and Ctrl-R put back: the table before and
// after each edit.
struct Edits {
    Shown now;
    std::vector<std::pair<Shown, Shown>> done, undone;

    // After a key or a command: an edit when the table changed.
    void changed(const TableFile& file) {
        const Shown then = now;
        now = shownOf(file);
        if (now == then) return;
        done.emplace_back(then, now);
        undone.clear();
    }
    void stepped(const TableFile& file, bool back) {
        std::vector<std::pair<Shown, Shown>>& from = back ? done : undone;
        fuzz::check(!from.empty(), "only an edit made is taken back or put back");
        now = shownOf(file);
        fuzz::check(now == (back ? from.back().first : from.back().second),
                    back ? "Ctrl-U gives back the table as it was before the edit"
                         : "Ctrl-R gives back the table as it was after the edit");
        (back ? undone : done).push_back(from.back());
        from.pop_back();
    }
};

void applyKey(fuzz::Input& in, EditorModel& m, TableFile& file, Edits& edits, int key) {
    const bool wasEditing = m.editing;
    const std::string entryBefore = m.entry;
    const int colBefore = m.col;
    const std::int32_t rowBefore = m.row;
    const std::int32_t rowsBefore = file.endRow;
    double typed = 0.0;
    const bool stores = wasEditing && (key == KEY_ENTER || key == KEY_F2) &&
                        entryValue(entryBefore, file.columnType(colBefore), typed);

    const KeyOutcome out = applyEditorKey(m, file, key);
    checkModel(m, file);
    const bool stepped =
        (key == CTRL_U || key == CTRL_R) && !wasEditing && out.message.starts_with("Edit ");
    if (stepped) {
        edits.stepped(file, key == CTRL_U);
    } else {
        if ((key == CTRL_U || key == CTRL_R) && out.message.starts_with("No edit")) {
            (key == CTRL_U ? edits.done : edits.undone).clear();  // the oldest are forgotten
        }
        edits.changed(file);
        fuzz::check(file.endRow - rowsBefore >= -1 && file.endRow - rowsBefore <= 2,
                    "a key deletes at most one row and adds at most two");
    }
    if (stores && out.message.empty()) {
        fuzz::check(bitsOf(file.cellAsDouble(colBefore, rowBefore)) == bitsOf(typed),
                    "a stored entry is the cell's new value");
    }
    if (!wasEditing && m.editing && (key == KEY_ENTER || key == KEY_F2) && m.row < file.endRow) {
        double value = 0.0;
        if (entryValue(m.entry, file.columnType(m.col), value)) {
            fuzz::check(bitsOf(value) == bitsOf(file.cellAsDouble(m.col, m.row)),
                        "an edit starts from the cell's exact value");
        }
    }
    if (out.action == EditorAction::MENU) {
        fuzz::check(out.menuIndex >= 0 && out.menuIndex <= 2, "a menu key names a command");
        // As the editor runs a command: what it does to the rows is one edit.
        file.curRow = m.row;
        beginCommandEdit(m, file);
        runCommand(in, file);
        endCommandEdit(m, file);
        clampModel(m, file);
        checkModel(m, file);
        edits.changed(file);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    TableFile file;
    const std::uint8_t layout = in.byte();
    const int columnCount = layout >> 5;
    for (int col = 0; col < columnCount; ++col) {
        file.setColumnType((layout >> col) & 1 ? COL_UNSIGNED : COL_DOUBLE,
                           static_cast<std::int16_t>(col));
    }
    const std::uint8_t view = in.byte();
    const int editable = std::min(columnCount, view % 8);
    const int visibleRows = view / 8 % 20 + 1;
    const std::int32_t startRows = startingRows(in.u16());
    if (startRows > 0 && columnCount > 0) {
        const double zero = 0.0;
        const std::uint16_t none = 0;
        file.setCell(file.columnType(0) == COL_UNSIGNED ? static_cast<const void*>(&none) : &zero,
                     0, static_cast<std::int16_t>(startRows - 1));
    }

    EditorModel m;
    openModel(m, file, editable, visibleRows);
    checkModel(m, file);
    Edits edits;
    edits.now = shownOf(file);
    WorkBudget budget;
    while (!in.empty() && !budget.spent()) {
        const std::uint8_t code = in.byte();
        if (code < 0xE0) {
            applyKey(in, m, file, edits, keyOf(code));
            budget.charge(file);
        } else if (code < 0xFF) {
            applyKey(in, m, file, edits, in.byte());
            budget.charge(file);
        } else {
            const int key = keyOf(in.byte());
            for (unsigned n = in.u16() % 1024; n > 0 && !budget.spent(); --n) {
                applyKey(in, m, file, edits, key);
                budget.charge(file);
            }
        }
    }
    return 0;
}
