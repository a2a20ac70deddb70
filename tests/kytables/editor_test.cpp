// The table editor: entry rules, the editing model's keys, and whole runs
// through the scripted terminal in stream and screen mode.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "kytables/console.h"
#include "kytables/editor_entry.h"
#include "kytables/editor_model.h"
#include "kytables/editor_view.h"
#include "kytables/keys.h"
#include "kytables/table_def.h"
#include "kytables/table_editor.h"
#include "kytables/table_file.h"
#include "kytables/text_window.h"
#include "kytables/ui.h"
#include "tests/support/case_names.h"
#include "tests/support/scripted_io.h"

namespace kyt {
namespace {

using testing::ScopedUi;
using testing::STREAM;
using testing::TERMINAL;

// ---- entry rules ----

struct EntryCase {
    const char* text;
    int type;
    bool valid;
    double value;         // when valid
    const char* message;  // when not
};

class EntryTable : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTable, AcceptsOnlyWhatTheColumnHolds) {
    const EntryCase& c = GetParam();
    // No case expects this value, so a parse that reports success without storing anything is
    // noticed.
    double value = -999.0;
    std::string why;
    bool valid = parseEntry(c.text, c.type, value, why);
    EXPECT_EQ(valid, c.valid) << '"' << c.text << '"';
    // Value and message are compared only when the verdict is the expected one. A wrong verdict
    // then gives a single failure instead of a second, misleading one.
    if (valid && c.valid) {
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
    if (!valid && !c.valid) {
        EXPECT_EQ(why, c.message) << '"' << c.text << '"';
    }
}

// The message quotes the entry as it was typed. A double that overflows, such as 1e999, has a
// message of its own, while a point number that is too large shares one with malformed text. "-0"
// is refused in an unsigned column although its value would be in range: the minus sign itself is
// not accepted there, whereas a plus sign is.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryTable,
    ::testing::Values(
        EntryCase{"12", COL_DOUBLE, true, 12.0, ""},
        EntryCase{"  12.5  ", COL_DOUBLE, true, 12.5, ""},
        EntryCase{"-3", COL_DOUBLE, true, -3.0, ""}, EntryCase{"+4", COL_DOUBLE, true, 4.0, ""},
        EntryCase{"1e3", COL_DOUBLE, true, 1000.0, ""},
        EntryCase{"1.5E-2", COL_DOUBLE, true, 0.015, ""},
        EntryCase{".5", COL_DOUBLE, true, 0.5, ""}, EntryCase{"5.", COL_DOUBLE, true, 5.0, ""},
        EntryCase{"0.1", COL_DOUBLE, true, 0.1, ""},
        EntryCase{"12x", COL_DOUBLE, false, 0, "Not a number: 12x"},
        EntryCase{"inf", COL_DOUBLE, false, 0, "Not a number: inf"},
        EntryCase{"nan", COL_DOUBLE, false, 0, "Not a number: nan"},
        EntryCase{"0x10", COL_DOUBLE, false, 0, "Not a number: 0x10"},
        EntryCase{"1e", COL_DOUBLE, false, 0, "Not a number: 1e"},
        EntryCase{"--1", COL_DOUBLE, false, 0, "Not a number: --1"},
        EntryCase{"1,5", COL_DOUBLE, false, 0, "Not a number: 1,5"},
        EntryCase{"1 5", COL_DOUBLE, false, 0, "Not a number: 1 5"},
        EntryCase{"-", COL_DOUBLE, false, 0, "Not a number: -"},
        EntryCase{".", COL_DOUBLE, false, 0, "Not a number: ."},
        EntryCase{"1e999", COL_DOUBLE, false, 0, "Number out of range: 1e999"},
        EntryCase{"", COL_DOUBLE, false, 0, "No number entered"},
        EntryCase{"   ", COL_DOUBLE, false, 0, "No number entered"},
        EntryCase{"0", COL_UNSIGNED, true, 0.0, ""},
        EntryCase{"65535", COL_UNSIGNED, true, 65535.0, ""},
        EntryCase{" +7 ", COL_UNSIGNED, true, 7.0, ""},
        EntryCase{"007", COL_UNSIGNED, true, 7.0, ""},
        EntryCase{"65536", COL_UNSIGNED, false, 0, "Not a whole number from 0 to 65535: 65536"},
        EntryCase{"99999999999999999999", COL_UNSIGNED, false, 0,
                  "Not a whole number from 0 to 65535: 99999999999999999999"},
        EntryCase{"-1", COL_UNSIGNED, false, 0, "Not a whole number from 0 to 65535: -1"},
        EntryCase{"-0", COL_UNSIGNED, false, 0, "Not a whole number from 0 to 65535: -0"},
        EntryCase{"1.0", COL_UNSIGNED, false, 0, "Not a whole number from 0 to 65535: 1.0"},
        EntryCase{"1e3", COL_UNSIGNED, false, 0, "Not a whole number from 0 to 65535: 1e3"},
        EntryCase{"+", COL_UNSIGNED, false, 0, "Not a whole number from 0 to 65535: +"},
        EntryCase{"", COL_UNSIGNED, false, 0, "No number entered"}),
    [](const ::testing::TestParamInfo<EntryCase>& entry) {
        const EntryCase& c = entry.param;
        // The type is part of the name because the same text can stand in the table twice: "1e3"
        // is a number in a double column and an error in an unsigned one.
        return testing_names::caseName(
            entry.index, std::string(c.type == COL_UNSIGNED ? "unsigned " : "double ") + c.text);
    });

// ---- the editing model ----

// A table of doubles (and unsigned where asked), row r column c holding
// 10 * r + c.
void fillTable(TableFile& file, const std::vector<int>& types, int rows) {
    // The columns get their types before any cell is stored, because setCell takes an untyped
    // pointer and the type is what tells how to read it.
    for (std::size_t c = 0; c < types.size(); ++c) {
        file.setColumnType(types[c], static_cast<std::int16_t>(c));
    }
    for (int r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < types.size(); ++c) {
            double d = 10.0 * r + static_cast<double>(c);
            auto u = static_cast<std::uint16_t>(d);
            // The pointer has to match the column: a 16-bit value for COL_UNSIGNED, a double for
            // the others.
            if (types[c] == COL_UNSIGNED) {
                file.setCell(&u, static_cast<std::int16_t>(c), static_cast<std::int16_t>(r));
            } else {
                file.setCell(&d, static_cast<std::int16_t>(c), static_cast<std::int16_t>(r));
            }
        }
    }
}

// Keys as written in the cases: each character is its key, and a few
// names in braces stand for the others.
std::vector<int> keysOf(const std::string& script) {
    static const std::pair<const char*, int> names[] = {
        {"{Up}", KEY_UP},       {"{Down}", KEY_DOWN},  {"{Left}", KEY_LEFT},
        {"{Right}", KEY_RIGHT}, {"{Tab}", KEY_TAB},    {"{BTab}", KEY_BTAB},
        {"{PgUp}", KEY_PGUP},   {"{PgDn}", KEY_PGDN},  {"{Home}", KEY_HOME},
        {"{End}", KEY_END},     {"{Ins}", KEY_INSERT}, {"{Del}", KEY_DELETE},
        {"{CtrlN}", CTRL_N},    {"{CtrlY}", CTRL_Y},   {"{Enter}", KEY_ENTER},
        {"{F2}", KEY_F2},       {"{Esc}", KEY_ESC},    {"{BS}", KEY_BACKSPACE},
        {"{F10}", KEY_F10},     {"{CtrlU}", CTRL_U},   {"{CtrlR}", CTRL_R},
    };
    std::vector<int> keys;
    // The loop has no step of its own, since a named key moves on by the length of its name and a
    // plain character by one. "{Up}7" gives KEY_UP and then '7'. A misspelt name is not reported:
    // its braces and letters go in as single keys.
    for (std::size_t i = 0; i < script.size();) {
        bool named = false;
        for (const auto& [name, key] : names) {
            if (script.compare(i, std::string(name).size(), name) == 0) {
                keys.push_back(key);
                i += std::string(name).size();
                named = true;
                break;
            }
        }
        // The cast keeps a byte above 127 from turning into a negative key code.
        if (!named) keys.push_back(static_cast<unsigned char>(script[i++]));
    }
    return keys;
}

// The expected state is that after the last key of the script. Rows and columns count from 0, and
// the cursor may stand on row endRow, the empty line below the last row, where typing a value
// makes a new row.
struct ModelCase {
    const char* what;
    int rows;  // rows filled before the keys
    const char* keys;
    std::int32_t row;  // the cursor afterwards
    int col;
    std::int32_t endRow;  // the table's rows afterwards
    // Cells to check afterwards: {row, col, value}.
    std::vector<std::tuple<int, int, double>> cells;
    // Left out, it demands that no key of the script gave a message.
    const char* message = "";  // the last message given
};

class ModelTable : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelTable, KeysMoveAndEdit) {
    const ModelCase& c = GetParam();
    TableFile file;
    // The middle column is unsigned, so a script reaches the point number rules with one Tab.
    fillTable(file, {COL_DOUBLE, COL_UNSIGNED, COL_DOUBLE}, c.rows);
    EditorModel model;
    openModel(model, file, 3, 17);
    std::string lastMessage;
    for (int key : keysOf(c.keys)) {
        KeyOutcome out = applyEditorKey(model, file, key);
        // Keys without a message do not clear the last one, so a refusal is still seen when silent
        // keys follow it.
        if (!out.message.empty()) lastMessage = out.message;
    }
    EXPECT_EQ(model.row, c.row) << c.what;
    EXPECT_EQ(model.col, c.col) << c.what;
    EXPECT_EQ(file.endRow, c.endRow) << c.what;
    for (const auto& [r, col, value] : c.cells) {
        // The cases list row before column, but cellAsDouble takes the column first.
        EXPECT_EQ(file.cellAsDouble(col, r), value) << c.what << " cell " << r << "," << col;
    }
    EXPECT_EQ(lastMessage, c.message) << c.what;
    // Each script must finish its entry, whether by storing it, dropping it or having it refused;
    // an entry left open fails here.
    EXPECT_FALSE(model.editing) << c.what;
}

// Enter stores and steps right, and from the last column on to the next row, which is why three
// values typed into the empty table leave the cursor at row 1, column 0. Enter on a cell that is
// not being edited opens it with its present value: in "Enter edits from the value" the entry
// starts as "10", two backspaces empty it, and "25" is stored. A refused entry is dropped and the
// cursor stays, so the cell keeps its old number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelTable,
    ::testing::Values(
        ModelCase{"a table typed as value Enter value Enter",
                  0,
                  "0{Enter}100{Enter}20{Enter}",
                  1,
                  0,
                  1,
                  {{0, 0, 0.0}, {0, 1, 100.0}, {0, 2, 20.0}}},
        ModelCase{"two rows typed",
                  0,
                  "1{Enter}2{Enter}3{Enter}4{Enter}5{Enter}6.5{Enter}",
                  2,
                  0,
                  2,
                  {{1, 0, 4.0}, {1, 1, 5.0}, {1, 2, 6.5}}},
        ModelCase{"Tab wraps to the next row", 2, "{Tab}{Tab}{Tab}", 1, 0, 2, {}},
        ModelCase{"Shift-Tab wraps to the previous row", 2, "{Down}{BTab}", 0, 2, 2, {}},
        ModelCase{"Shift-Tab stops at the first cell", 2, "{BTab}", 0, 0, 2, {}},
        ModelCase{"Right stops at the last column", 2, "{Right}{Right}{Right}{Right}", 0, 2, 2, {}},
        ModelCase{"Up stops at the first row", 2, "{Up}", 0, 0, 2, {}},
        ModelCase{
            "Down reaches the empty line and stops", 2, "{Down}{Down}{Down}{Down}", 2, 0, 2, {}},
        ModelCase{"an empty table opens on its empty line", 0, "{Down}{Up}", 0, 0, 0, {}},
        ModelCase{"a value on the empty line makes the row, other cells 0",
                  2,
                  "{End}{Down}{Tab}9{Enter}",
                  2,
                  2,
                  3,
                  {{2, 0, 0.0}, {2, 1, 9.0}, {2, 2, 0.0}}},
        ModelCase{"Insert makes an empty row above",
                  2,
                  "{Down}{Ins}",
                  1,
                  0,
                  3,
                  {{1, 0, 0.0}, {1, 2, 0.0}, {2, 0, 10.0}, {0, 0, 0.0}}},
        ModelCase{"Ctrl-N inserts too", 1, "{CtrlN}", 0, 0, 2, {{0, 2, 0.0}, {1, 2, 2.0}}},
        ModelCase{
            "Delete removes the row under the cursor", 3, "{Down}{Del}", 1, 0, 2, {{1, 0, 20.0}}},
        ModelCase{"Ctrl-Y deletes; nothing to delete on the empty line",
                  1,
                  "{CtrlY}{CtrlY}",
                  0,
                  0,
                  0,
                  {},
                  "No row to delete here"},
        ModelCase{"Esc drops the entry, the cell keeps its value",
                  2,
                  "{Down}55{Esc}",
                  1,
                  0,
                  2,
                  {{1, 0, 10.0}}},
        ModelCase{"Enter edits from the value",
                  2,
                  "{Down}{Enter}{BS}{BS}25{Enter}",
                  1,
                  1,
                  2,
                  {{1, 0, 25.0}}},
        ModelCase{"F2 edits too; the value kept when stored unchanged",
                  2,
                  "{F2}{F2}",
                  0,
                  1,
                  2,
                  {{0, 0, 0.0}}},
        ModelCase{"Backspace on an empty entry does no harm",
                  1,
                  "7{BS}{BS}{BS}8{Enter}",
                  0,
                  1,
                  1,
                  {{0, 0, 8.0}}},
        ModelCase{"an invalid number is dropped, the cursor stays",
                  2,
                  "{Down}12x{Enter}",
                  1,
                  0,
                  2,
                  {{1, 0, 10.0}},
                  "Not a number: 12x"},
        ModelCase{"a point number out of range is dropped",
                  2,
                  "{Tab}65536{Enter}",
                  0,
                  1,
                  2,
                  {{0, 1, 1.0}},
                  "Not a whole number from 0 to 65535: 65536"},
        ModelCase{"a sign is no point number",
                  2,
                  "{Tab}-0{Enter}",
                  0,
                  1,
                  2,
                  {{0, 1, 1.0}},
                  "Not a whole number from 0 to 65535: -0"},
        ModelCase{"a move stores the entry first",
                  2,
                  "7{Down}8{Right}",
                  1,
                  1,
                  2,
                  {{0, 0, 7.0}, {1, 0, 8.0}}},
        ModelCase{"an invalid entry stops the move",
                  2,
                  "7x{Down}",
                  0,
                  0,
                  2,
                  {{0, 0, 0.0}},
                  "Not a number: 7x"},
        ModelCase{"letters do not start an entry",
                  1,
                  "a",
                  0,
                  0,
                  1,
                  {{0, 0, 0.0}},
                  "Type a number to change the cell; F1 lists the keys"},
        ModelCase{"Enter on the empty line with nothing typed",
                  0,
                  "{Enter}{Enter}",
                  0,
                  0,
                  0,
                  {},
                  "No number entered"}),
    [](const ::testing::TestParamInfo<ModelCase>& model) {
        return testing_names::caseName(model.index, model.param.what);
    });

TEST(EditorModel, PagesAndEndsOverFortyRows) {
    TableFile file;
    // Forty rows and the empty line make 41 lines, with 17 in view, so the top line can be 24 at
    // most.
    fillTable(file, {COL_DOUBLE}, 40);
    EditorModel m;
    openModel(m, file, 1, 17);
    struct Step {
        int key;
        std::int32_t row, top;
    };
    // Each step goes on from the one before. Page down moves cursor and top by 17: 0 to 17, then
    // 34 with the top held at 24, then 39, since paging stops at the last real row and only Down
    // goes on to the empty line. Page up from 40 gives row 23 and top 7. End puts row 39 at the
    // bottom, hence top 39 - 16 = 23.
    const Step steps[] = {
        {KEY_PGDN, 17, 17}, {KEY_PGDN, 34, 24}, {KEY_PGDN, 39, 24}, {KEY_DOWN, 40, 24},
        {KEY_PGDN, 40, 24}, {KEY_PGUP, 23, 7},  {KEY_PGUP, 6, 0},   {KEY_PGUP, 0, 0},
        {KEY_END, 39, 23},  {KEY_HOME, 0, 0},
    };
    for (const Step& s : steps) {
        applyEditorKey(m, file, s.key);
        EXPECT_EQ(m.row, s.row) << keyName(s.key);
        EXPECT_EQ(m.top, s.top) << keyName(s.key);
    }
}

TEST(EditorModel, CommandKeysGiveTheirActions) {
    struct Case {
        int key;
        EditorAction action;
        int index;
        const char* message;
    };
    // The menu index counts from F5, and -1 marks an outcome that is no menu entry. The model
    // gives MENU for F5 to F7 without knowing whether a handler is set; the editor's run deals
    // with that.
    const Case cases[] = {
        {KEY_F5, EditorAction::MENU, 0, ""},
        {KEY_F6, EditorAction::MENU, 1, ""},
        {KEY_F7, EditorAction::MENU, 2, ""},
        {KEY_F10, EditorAction::LEAVE, -1, ""},
        {KEY_ESC, EditorAction::LEAVE, -1, ""},
        {KEY_F1, EditorAction::HELP, -1, ""},
        // Function keys without a use say so instead of doing nothing.
        {KEY_F3, EditorAction::NONE, -1, "F3 has no command here"},
        {KEY_F4, EditorAction::NONE, -1, "F4 has no command here"},
        {KEY_F8, EditorAction::NONE, -1, "F8 has no command here"},
        {KEY_F9, EditorAction::NONE, -1, "F9 has no command here"},
        {KEY_F11, EditorAction::NONE, -1, "F11 has no command here"},
        {KEY_F12, EditorAction::NONE, -1, "F12 has no command here"},
    };
    for (const Case& c : cases) {
        // Each key gets a fresh table and model, so no outcome can depend on the key before it.
        TableFile file;
        fillTable(file, {COL_DOUBLE}, 1);
        EditorModel m;
        openModel(m, file, 1, 17);
        KeyOutcome out = applyEditorKey(m, file, c.key);
        EXPECT_EQ(out.action, c.action) << keyName(c.key);
        EXPECT_EQ(out.menuIndex, c.index) << keyName(c.key);
        EXPECT_EQ(out.message, c.message) << keyName(c.key);
        // The only cell still holds the 0 it was filled with, so none of these keys changed it.
        EXPECT_EQ(file.cellAsDouble(0, 0), 0.0) << keyName(c.key);
    }
}

TEST(EditorModel, CommandKeysStoreTheEntryFirstUnlessItIsInvalid) {
    for (const char* entry : {"4", "4x"}) {
        TableFile file;
        fillTable(file, {COL_DOUBLE}, 1);
        EditorModel m;
        openModel(m, file, 1, 17);
        // A character goes in as its own key code, just as the script reader passes on plain
        // characters.
        for (char ch : std::string(entry)) applyEditorKey(m, file, ch);
        KeyOutcome out = applyEditorKey(m, file, KEY_F10);
        bool valid = std::string(entry) == "4";
        // The refused entry also cancels the leaving, so the user gets to see why the value was
        // not taken.
        EXPECT_EQ(out.action, valid ? EditorAction::LEAVE : EditorAction::NONE) << entry;
        EXPECT_EQ(file.cellAsDouble(0, 0), valid ? 4.0 : 0.0) << entry;
    }
}

// An entry takes as many characters as a cell holds and refuses the rest:
// the value stored is that of the characters kept.
TEST(EditorModel, AnEntryStopsGrowingAtItsLongest) {
    TableFile file;
    fillTable(file, {COL_DOUBLE}, 1);
    EditorModel m;
    openModel(m, file, 1, 17);
    // Three characters more than an entry may hold; the surplus must be ignored and must not push
    // out earlier ones.
    const std::string typed(MAX_ENTRY_LENGTH + 3, '1');
    for (char ch : typed) applyEditorKey(m, file, ch);
    EXPECT_EQ(m.entry, typed.substr(0, MAX_ENTRY_LENGTH));
    // One backspace makes room for exactly one character: the '2' is taken and the '3' refused.
    applyEditorKey(m, file, KEY_BACKSPACE);
    applyEditorKey(m, file, '2');
    applyEditorKey(m, file, '3');
    EXPECT_EQ(m.entry, typed.substr(0, MAX_ENTRY_LENGTH - 1) + "2");
}

// Every cell of the table as text, row by row, with the row count.
std::string tableText(const TableFile& file) {
    // The row count comes first, so a table that gained or lost a row differs even before its
    // cells are compared.
    std::string text = std::to_string(file.endRow) + ":";
    for (std::int32_t r = file.firstRow; r < file.endRow; ++r) {
        for (int c = 0; c < file.columnCount(); ++c) {
            // std::to_string writes six decimals, which tells apart the small whole numbers these
            // tests use.
            text += ' ' + std::to_string(file.cellAsDouble(c, r));
        }
        text += ';';
    }
    return text;
}

// Ctrl-U takes back the edits one after another, to the table as it was
// opened; Ctrl-R puts them back again, to the table as it was edited; a
// new edit after an undo leaves nothing to put back.
TEST(EditorModel, UndoTakesBackEveryKindOfEditAndRedoPutsItBack) {
    struct Case {
        const char* what;
        const char* edits;
        // Counts edits, not keys: "{Ins}{Down}{Del}" is three keys but two edits, because the move
        // changes nothing.
        int edits_count;
    } cases[] = {
        {"a value typed over a cell", "7{Enter}", 1},
        {"a value typed on the empty line makes a row", "{End}{Down}9{Enter}", 1},
        {"a row inserted, then one deleted", "{Ins}{Down}{Del}", 2},
        {"Ctrl-N and Ctrl-Y", "{CtrlN}{CtrlY}{CtrlY}", 3},
        {"values typed in turn", "1{Enter}2{Enter}3{Tab}", 3},
        {"the last row deleted and the table emptied", "{Del}{Del}{Del}", 3},
    };
    for (const Case& c : cases) {
        TableFile file;
        fillTable(file, {COL_DOUBLE, COL_UNSIGNED, COL_DOUBLE}, 3);
        EditorModel m;
        openModel(m, file, 3, 17);
        const std::string opened = tableText(file);
        std::vector<std::string> states{opened};
        for (int key : keysOf(c.edits)) {
            applyEditorKey(m, file, key);
            // A state is kept when the text differs from the last one, so moves add none. The
            // cases must be chosen so that every edit really changes the table: typing a cell's
            // present value again would go uncounted here.
            if (tableText(file) != states.back()) states.push_back(tableText(file));
        }
        // The loops below index `states` by the expected count, so a mismatch has to stop the test
        // here.
        ASSERT_EQ(static_cast<int>(states.size()), c.edits_count + 1) << c.what;
        // states[i] is the table after i edits. Undoing the last of three edits must therefore
        // show states[2], and the last undo states[0], the table as opened.
        for (int i = c.edits_count - 1; i >= 0; --i) {
            KeyOutcome out = applyEditorKey(m, file, CTRL_U);
            EXPECT_EQ(out.message, "Edit taken back; Ctrl-R puts it back") << c.what;
            EXPECT_EQ(tableText(file), states[static_cast<std::size_t>(i)]) << c.what;
        }
        EXPECT_EQ(applyEditorKey(m, file, CTRL_U).message, "No edit to take back") << c.what;
        // Redo runs through the same states forwards, from the first edit to the last.
        for (int i = 1; i <= c.edits_count; ++i) {
            EXPECT_EQ(applyEditorKey(m, file, CTRL_R).message, "Edit put back") << c.what;
            EXPECT_EQ(tableText(file), states[static_cast<std::size_t>(i)]) << c.what;
        }
        EXPECT_EQ(applyEditorKey(m, file, CTRL_R).message, "No edit to put back") << c.what;
        applyEditorKey(m, file, CTRL_U);
        // Home goes to the first row and two Lefts reach the first of three columns from anywhere.
        // The 5 differs from what that cell holds in every case, so it counts as a new edit and
        // clears what could be put back.
        for (int key : keysOf("{Home}{Left}{Left}5{Enter}")) applyEditorKey(m, file, key);
        EXPECT_EQ(applyEditorKey(m, file, CTRL_R).message, "No edit to put back") << c.what;
        EXPECT_EQ(file.cellAsDouble(0, 0), 5.0) << c.what;
    }
}

// A command's changes are one edit, as the table shows them: counters it
// left out of range and brought back to where they were change nothing.
TEST(EditorModel, ACommandIsOneEditOfWhatItChangedInRange) {
    TableFile file;
    // The table is full from the start, so an endRow raised past the limit comes back to the very
    // count it had before the command.
    fillTable(file, {COL_DOUBLE}, MAX_TABLE_ROWS);
    EditorModel m;
    openModel(m, file, 1, 17);
    // One ordinary edit goes into the history first. If the command below wrongly counted as an
    // edit, the first Ctrl-U would take that back and leave the 7 in place.
    for (int key : keysOf("7{Enter}")) applyEditorKey(m, file, key);

    // beginCommandEdit and endCommandEdit enclose everything a command does to the table; whatever
    // changes between them becomes one edit at most.
    beginCommandEdit(m, file);
    file.endRow = MAX_TABLE_ROWS + 40;
    file.firstRow = -3;
    endCommandEdit(m, file);
    // Clamping comes after the edit is closed, so endCommandEdit has to judge the counters while
    // they are still out of range.
    clampModel(m, file);
    EXPECT_EQ(file.endRow, MAX_TABLE_ROWS);
    EXPECT_EQ(file.firstRow, 0);
    ASSERT_EQ(applyEditorKey(m, file, CTRL_U).message, "Edit taken back; Ctrl-R puts it back");
    EXPECT_EQ(file.cellAsDouble(0, 0), 0.0) << "the value typed before the command";

    beginCommandEdit(m, file);
    const double v = 5.0;
    // Two changes in one command, a cell and the row count, so a single Ctrl-U must restore both:
    // all the rows, and the 20 that row 2 was filled with.
    file.setCell(&v, 0, 2);
    file.endRow = 3;
    endCommandEdit(m, file);
    ASSERT_EQ(applyEditorKey(m, file, CTRL_U).message, "Edit taken back; Ctrl-R puts it back");
    EXPECT_EQ(file.endRow, MAX_TABLE_ROWS);
    EXPECT_EQ(file.cellAsDouble(0, 2), 20.0);
    EXPECT_EQ(applyEditorKey(m, file, CTRL_R).message, "Edit put back");
    EXPECT_EQ(file.endRow, 3);
    EXPECT_EQ(file.cellAsDouble(0, 2), 5.0);
}

// The cursor goes to the row the edit changed; while a value is typed
// Ctrl-U drops it and takes back nothing; keys that change nothing (moves,
// a refused value) are no edit.
TEST(EditorModel, UndoMovesToTheEditAndDropsAValueBeingTyped) {
    TableFile file;
    fillTable(file, {COL_DOUBLE, COL_UNSIGNED, COL_DOUBLE}, 30);
    EditorModel m;
    openModel(m, file, 3, 17);
    // End and "4" change row 29, column 0. Home and Tab lead to row 0, column 2, as Enter had
    // already stepped one column right. There the "x" starts no entry, and "1" is stored, which
    // wraps the cursor to row 1, column 0; Down ends on row 2.
    for (int key : keysOf("{End}4{Enter}{Home}{Tab}x1{Enter}{Down}")) applyEditorKey(m, file, key);
    // In the unsigned column "1x" is refused and the cursor stays on row 2, column 1. The "88"
    // then opens an entry that is still unfinished when Ctrl-U comes.
    for (int key : keysOf("{Tab}1x{Enter}88")) applyEditorKey(m, file, key);
    EXPECT_TRUE(m.editing);
    applyEditorKey(m, file, CTRL_U);
    EXPECT_FALSE(m.editing);
    EXPECT_EQ(file.cellAsDouble(2, 0), 1.0);
    EXPECT_EQ(file.cellAsDouble(1, 2), 21.0);  // the refused value changed nothing
    // With no entry open any more, the same key now takes back the newest edit, the 1 typed over
    // the 2 in row 0.
    applyEditorKey(m, file, CTRL_U);
    EXPECT_EQ(file.cellAsDouble(2, 0), 2.0);
    EXPECT_EQ(m.row, 0);
    EXPECT_EQ(file.cellAsDouble(0, 29), 4.0);
    applyEditorKey(m, file, CTRL_U);
    EXPECT_EQ(file.cellAsDouble(0, 29), 290.0);
    EXPECT_EQ(m.row, 29);
    // Together with the next check: row 29 must be in view, not merely be the cursor's row.
    EXPECT_LE(m.top, 29);
    EXPECT_GT(m.top + m.visibleRows, 29);
    EXPECT_EQ(applyEditorKey(m, file, CTRL_U).message, "No edit to take back");
}

// The history keeps at most its bound, the newest edits.
TEST(EditorModel, UndoKeepsTheNewestEditsWithinItsBound) {
    TableFile file;
    fillTable(file, {COL_DOUBLE}, 1);
    EditorModel m;
    openModel(m, file, 1, 17);
    // Five edits more than the history holds, each storing a different number so that none is
    // skipped as no change.
    const int typed = static_cast<int>(EditHistory::MAX_EDITS) + 5;
    for (int i = 1; i <= typed; ++i) {
        // In a table of one column Enter steps to the next row, so Up brings the cursor back to
        // the same cell.
        for (int key : keysOf(std::to_string(i) + "{Enter}{Up}")) applyEditorKey(m, file, key);
    }
    int undone = 0;
    while (applyEditorKey(m, file, CTRL_U).message != "No edit to take back") ++undone;
    EXPECT_EQ(undone, static_cast<int>(EditHistory::MAX_EDITS));
    // The five oldest edits have fallen out of the history. Undoing all that is left therefore
    // stops at the value of the fifth edit and not at the original 0.
    EXPECT_EQ(file.cellAsDouble(0, 0), 5.0);
}

TEST(EditorModel, AFullTableRefusesNewRowsWithAMessage) {
    TableFile file;
    file.setColumnType(COL_DOUBLE, 0);
    double one = 1.0;
    // Storing into the last possible row raises endRow to the limit at once, without filling the
    // rows before it.
    ASSERT_TRUE(file.setCell(&one, 0, static_cast<std::int16_t>(MAX_TABLE_ROWS - 1)));
    ASSERT_EQ(file.endRow, MAX_TABLE_ROWS);
    EditorModel m;
    openModel(m, file, 1, 17);
    // The cursor may stand on the line below the last row even in a full table, but a value typed
    // there would need a new row and must be refused.
    for (int key : keysOf("{End}{Down}5{Enter}")) applyEditorKey(m, file, key);
    EXPECT_EQ(m.row, MAX_TABLE_ROWS);
    EXPECT_EQ(file.endRow, MAX_TABLE_ROWS);
    KeyOutcome out = applyEditorKey(m, file, KEY_INSERT);
    EXPECT_EQ(out.message, "The table is full: it holds at most 32767 rows");
    EXPECT_EQ(file.endRow, MAX_TABLE_ROWS);
    // Tried again from the first row: an insert there would have to push the last row out, and the
    // check of that row's value below shows that it stays.
    applyEditorKey(m, file, KEY_HOME);
    out = applyEditorKey(m, file, KEY_INSERT);
    EXPECT_EQ(out.message, "The table is full: it holds at most 32767 rows");
    EXPECT_EQ(file.cellAsDouble(0, MAX_TABLE_ROWS - 1), 1.0);
}

TEST(EditorModel, ClampingFollowsCountersAProgramChanged) {
    TableFile file;
    fillTable(file, {COL_DOUBLE, COL_DOUBLE}, 30);
    EditorModel m;
    openModel(m, file, 2, 17);
    // Leaves the cursor on row 29, column 1, well past the end the table is about to get.
    for (int key : keysOf("{End}{Right}")) applyEditorKey(m, file, key);
    file.endRow = 5;  // a command shortened the table
    clampModel(m, file);
    // Row 5 is the empty line of the shortened table, the nearest place the cursor may have. Six
    // lines fit into the view, so the top goes back to 0, while the column was valid and stays.
    EXPECT_EQ(m.row, 5);
    EXPECT_EQ(m.top, 0);
    EXPECT_EQ(m.col, 1);
    file.endRow = -7;  // nonsense is brought into range, never used as is
    clampModel(m, file);
    EXPECT_EQ(file.endRow, 0);
    EXPECT_EQ(m.row, 0);
}

// ---- whole runs ----

TableDef extraLayout() {
    TableDef def;
    def.setTitle("Extra Chainages Table");
    def.setColumnCount(3);
    def.setVisibleRows(17);
    const char* headings[] = {"From Chainage", "To Chainage", "Chainage Interval"};
    // The widths add up to 73. Drawn from screen column 3, as the runs below do, the table ends
    // within the 80 columns.
    const std::int16_t widths[] = {25, 24, 24};
    for (std::int16_t c = 0; c < 3; ++c) {
        def.setHeading(headings[c], c);
        def.setWidth(widths[c], c);
        def.setFormat("%15.3f", c);
    }
    def.finish();
    return def;
}

TableDef skewLayout() {
    TableDef def;
    def.setTitle("Skew Sections Program");
    def.setColumnCount(5);
    const char* headings[] = {"Chainage", "Left Pt", "Center Pt", "Right Pt", "Band Width"};
    const char* formats[] = {"%15.3f", "%14u", "%14u", "%14u", "%14.3f"};
    for (std::int16_t c = 0; c < 5; ++c) {
        def.setHeading(headings[c], c);
        // The columns take 15 + 4 * 14 = 71 places. Starting at screen column 8 they begin at 8,
        // 23, 37, 51 and 65, which are the positions the picture tests cut out.
        def.setWidth(c == 0 ? 15 : 14, c);
        def.setFormat(formats[c], c);
    }
    def.finish();
    return def;
}

void skewColumns(TableFile& file) {
    const int types[] = {COL_DOUBLE, COL_UNSIGNED, COL_UNSIGNED, COL_UNSIGNED, COL_DOUBLE};
    for (std::int16_t c = 0; c < 5; ++c) file.setColumnType(types[c], c);
    // Pattern and number together make the name "skew12", which the picture test looks for on the
    // title line.
    file.setNamePattern("skew%1d");
    file.setNumber(12);
}

void extraColumns(TableFile& file) {
    for (std::int16_t c = 0; c < 3; ++c) file.setColumnType(COL_DOUBLE, c);
    file.setNamePattern("lsext%03d");
    file.setNumber(7);
}

// The byte sequences a terminal sends for these keys. Each begins with the Esc character, and a
// script may also hold a lone "\x1b" for the Esc key itself, so the two must be told apart.
const std::string F1 = "\x1bOP", F5 = "\x1b[15~", F6 = "\x1b[17~", F7 = "\x1b[18~",
                  F10 = "\x1b[21~", DOWN = "\x1b[B", PGDN = "\x1b[6~", INS = "\x1b[2~",
                  DEL = "\x1b[3~";

TEST(EditorRun, StreamTypedRowsAreStoredAndEscLeaves) {
    // "\r" is Enter. Three values fill the row's three columns, and Esc, with no entry open,
    // leaves the editor.
    ScopedUi term("0\r100\r20\r\x1b", STREAM);
    TableDef def = extraLayout();
    TableFile file;
    extraColumns(file);
    TableEditor editor;
    editor.run(3, 17, def, file);
    ASSERT_EQ(file.endRow, 1);
    EXPECT_EQ(file.cellAsDouble(0, 0), 0.0);
    EXPECT_EQ(file.cellAsDouble(1, 0), 100.0);
    EXPECT_EQ(file.cellAsDouble(2, 0), 20.0);
    EXPECT_EQ(term.output(), "");  // nothing drawn in a stream
}

TEST(EditorRun, StreamGetsStatusMessagesAsLines) {
    // The script has no leaving key: when the input ends, the run ends too. Several tests below
    // rely on this.
    ScopedUi term("12x\r5\r", STREAM);
    TableDef def = extraLayout();
    TableFile file;
    extraColumns(file);
    TableEditor editor;
    editor.run(3, 17, def, file);
    EXPECT_EQ(term.output(), "Not a number: 12x\n");
    EXPECT_EQ(file.cellAsDouble(0, 0), 5.0);  // the cursor stayed on the cell
}

TEST(EditorRun, F10LeavesAtOnce) {
    ScopedUi term("4" + F10 + "5\r", STREAM);
    TableDef def = extraLayout();
    TableFile file;
    extraColumns(file);
    TableEditor editor;
    editor.run(3, 17, def, file);
    EXPECT_EQ(file.endRow, 1);
    EXPECT_EQ(file.cellAsDouble(0, 0), 4.0);  // the entry was stored on the way out
    EXPECT_FALSE(term.io().scriptDone());     // the rest was never read
}

// What the menu handlers saw, for the tests below.
struct Seen {
    std::vector<int> calls;
    std::vector<std::int32_t> curRows;
    TableFile* file = nullptr;
    TableEditor* editor = nullptr;
    TableDef* def = nullptr;
    Screen screen;
};
// Handlers are plain functions without arguments, so they reach the table, the editor and the
// layout through this global. The pointers refer to a test's local objects and are stale once it
// returns. A test that triggers a handler must set each pointer that handler uses: handler0 and
// handler1 need the file, handler2 also the editor and the layout.
Seen seen;

void handler0() {
    seen.calls.push_back(0);
    seen.curRows.push_back(seen.file->curRow);
    // A copy, because the editor goes on drawing after the command and the tests look at the
    // picture as it was at this moment.
    seen.screen = ui().screen();
}
void handler1() {
    seen.calls.push_back(1);
    // A command that walks the rows and leaves nonsense in the counters.
    seen.file->curRow = -40;
    seen.file->endRow = 100000;
}
void handler2() {
    seen.calls.push_back(2);
    double v = 777.0;
    seen.file->setCell(&v, 0, 0);
    // Five marks, the same number that the stream and screen tests expect to find.
    for (int i = 0; i < 5; ++i) seen.def->progress(".");
    seen.editor->redraw();
    seen.screen = ui().screen();
}

TEST(EditorRun, MenuKeysCallTheirHandlersAndTheEditorCarriesOnSafely) {
    // The "1" goes into row 0, column 0, and the cursor steps to column 1; Down takes it to row 1.
    // F5 and F6 run there. F6 leaves endRow at 100000, which is cut to the limit, so row 1 now
    // exists and the "9" lands in row 1, column 1. F7 writes 777 over the first cell, and the last
    // F5 shows that the menu still works.
    ScopedUi term("1\r" + DOWN + F5 + F6 + "9\r" + F7 + F5, STREAM);
    TableDef def = skewLayout();
    TableFile file;
    skewColumns(file);
    TableEditor editor;
    // Clears the calls and pictures of an earlier test before the new pointers are set.
    seen = Seen{};
    seen.file = &file;
    seen.editor = &editor;
    seen.def = &def;
    editor.setMenuLabel("Run Snap", 0);
    editor.setMenuHandler(handler0, 0);
    editor.setMenuLabel("Read Lot File", 1);
    editor.setMenuHandler(handler1, 1);
    editor.setMenuLabel("Chainages from DB", 2);
    editor.setMenuHandler(handler2, 2);
    editor.run(8, 17, def, file);
    EXPECT_EQ(seen.calls, (std::vector<int>{0, 1, 2, 0}));
    // The command starts from the cursor: row 1, the empty line below row 0.
    ASSERT_EQ(seen.curRows.size(), 2u);
    EXPECT_EQ(seen.curRows[0], 1);
    EXPECT_EQ(file.endRow, MAX_TABLE_ROWS);   // brought into range
    EXPECT_EQ(file.cellAsDouble(1, 1), 9.0);  // the cursor kept its place and typing went on
    EXPECT_EQ(file.cellAsDouble(0, 0), 777.0);
    EXPECT_EQ(term.output(), ".....");  // the progress marks, as they came
}

TEST(EditorRun, AMenuKeyWithoutCommandSaysSo) {
    // No handler is set at all. The model still reports F6 as a menu key, and the run must answer
    // with the same kind of message that unused function keys give.
    ScopedUi term(F6, STREAM);
    TableDef def = extraLayout();
    TableFile file;
    extraColumns(file);
    TableEditor editor;
    editor.run(3, 17, def, file);
    EXPECT_EQ(term.output(), "F6 has no command here\n");
}

TEST(EditorRun, HelpListsTheKeysAndTheMenu) {
    ScopedUi term(F1 + "x", STREAM);
    TableDef def = skewLayout();
    TableFile file;
    skewColumns(file);
    TableEditor editor;
    editor.setMenuLabel("Run Snap", 0);
    editor.setMenuHandler(handler0, 0);
    editor.run(8, 17, def, file);
    const std::string& out = term.output();
    for (const char* text : {"Keys of the table editor", "PgUp, PgDn", "Insert or Ctrl-N",
                             "Delete or Ctrl-Y", "F5                Run Snap", "F10"}) {
        EXPECT_NE(out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(out.find("F6 "), std::string::npos);  // no entry that was not set
    EXPECT_TRUE(term.io().scriptDone());            // the key closed the help
    EXPECT_EQ(file.endRow, 0);                      // and did not start an entry
}

// ---- the picture ----

int reverseCellsOnRow(const Screen& screen, int row, int& first) {
    int count = 0;
    // Stays -1 when no cell on the row is reversed. The count does not show whether the cells are
    // adjacent, so tests check `first` as well.
    first = -1;
    for (int c = 0; c < SCREEN_COLS; ++c) {
        if (screen.at(row, c).attr & ATTR_REVERSE) {
            if (first < 0) first = c;
            ++count;
        }
    }
    return count;
}

TEST(EditorScreen, ShowsTitleHeadingsFormattedCellsAndKeys) {
    // Enter stores the 100 and moves the cursor to column 1, so the picture taken at F5 shows a
    // finished value in column 0 and the highlight beside it.
    ScopedUi term("100\r" + F5, TERMINAL);
    TableDef def = skewLayout();
    TableFile file;
    skewColumns(file);
    TableEditor editor;
    seen = Seen{};
    seen.file = &file;
    editor.setMenuLabel("Run Snap", 0);
    editor.setMenuHandler(handler0, 0);
    editor.setMenuLabel("Read Lot File", 1);
    editor.setMenuHandler(handler1, 1);
    editor.setMenuLabel("Chainages from DB", 2);
    editor.setMenuHandler(handler2, 2);
    editor.run(8, 17, def, file);
    const Screen& s = seen.screen;  // the picture when F5 was pressed
    // The title starts at the layout column, 8, the first argument of run().
    EXPECT_EQ(s.rowText(0).substr(8, 21), "Skew Sections Program");
    EXPECT_NE(s.rowText(0).find("skew12"), std::string::npos);
    // Headings right-aligned over their columns from the layout column on.
    EXPECT_EQ(s.rowText(2).substr(0, 23), std::string(15, ' ') + "Chainage");
    EXPECT_EQ(s.rowText(2).substr(23, 14), "       Left Pt");
    EXPECT_EQ(s.rowText(2).substr(65, 14), "    Band Width");
    EXPECT_EQ(s.rowText(3).substr(8, 15), "        100.000");
    // Storing the first value made the whole row, so its other cells show 0 in their own formats.
    EXPECT_EQ(s.rowText(3).substr(23, 14), "             0");
    EXPECT_EQ(s.rowText(3).substr(65, 14), "         0.000");
    EXPECT_EQ(s.rowText(3).substr(0, 8), std::string(8, ' '));
    // The current cell, row 0 column 1, alone in reverse video.
    int first = 0;
    // The highlight covers the full width of the cell, 14 places from 8 + 15 = 23, and not just
    // its digits.
    EXPECT_EQ(reverseCellsOnRow(s, 3, first), 14);
    EXPECT_EQ(first, 23);
    EXPECT_EQ(s.rowText(24).substr(0, 71),
              "F1 Help  F5 Run Snap  F6 Read Lot File  F7 Chainages from DB  F10 Leave");
    EXPECT_EQ(s.at(24, 0).attr, ATTR_REVERSE);  // the key name stands out
    EXPECT_EQ(s.at(24, 3).attr, ATTR_NORMAL);
    EXPECT_EQ(s.rowText(22).substr(0, 68),
              "Enter Edit  Ins Insert row  Del Delete row  Ctrl-U Undo  Ctrl-R Redo");
    EXPECT_NE(s.rowText(23).find("Row 1 of 1"), std::string::npos);
    // Once the editor is left its keys no longer stand there.
    EXPECT_EQ(term.row(24), std::string(80, ' '));
    EXPECT_EQ(term.row(22), std::string(80, ' '));
}

std::string barText(const std::vector<KeyHint>& keys) {
    std::string text;
    for (const Cell& c : keyBarLine(keys)) text += static_cast<char>(c.ch);
    // Strips the blanks that fill up the line. On a line of blanks find_last_not_of gives npos,
    // which becomes 0 when 1 is added, so the result is an empty string.
    return text.erase(text.find_last_not_of(' ') + 1);
}

// The keys every program has stand alike in all three; only the menu
// entries between F1 and F10 differ.
// On a terminal of 24 lines the lines from the row keys down stand one row
// higher, the table keeps its rows; back at 25 lines they move down again.
TEST(EditorScreen, ATerminalOf24LinesMovesTheBottomLinesUp) {
    ScopedUi term("", TERMINAL);
    term.io().setSize(80, 24);
    std::string rows;
    // Each round types one full row: the row number into the first column and 1 into the other
    // two. The first column then tells which table row stands on a screen line.
    for (int r = 0; r < 20; ++r) rows += std::to_string(r) + "\r1\r1\r";
    // The pauses: keys typed ahead while a command runs are dropped.
    term.io().keys(rows + "\x1b[1~\x1b[6~").keys(F5).pause().resize(80, 25).keys(F5).pause();
    TableDef def = extraLayout();
    TableFile file;
    for (std::int16_t c = 0; c < 3; ++c) file.setColumnType(COL_DOUBLE, c);
    file.setNamePattern("lsext%03d");
    file.setNumber(1);
    TableEditor editor;
    std::vector<Screen> screens;
    // A handler cannot be a lambda with captures, but a lambda may use a static local without
    // capturing it. It points to a vector of this run and has to be set before the editor starts.
    static std::vector<Screen>* shown;
    shown = &screens;
    editor.setMenuLabel("Look", 0);
    editor.setMenuHandler([] { shown->push_back(ui().screen()); }, 0);
    editor.run(3, 17, def, file);
    ASSERT_EQ(screens.size(), 2u);
    const Screen& small = screens[0];
    EXPECT_EQ(small.rows(), 24);
    EXPECT_EQ(small.rowText(21).substr(0, 68),
              "Enter Edit  Ins Insert row  Del Delete row  Ctrl-U Undo  Ctrl-R Redo");
    // Home and one page down put the cursor on row 17, which the status line counts from 1 as row
    // 18.
    EXPECT_EQ(small.rowText(22).substr(0, 14), "Row 18 of 20  ");
    EXPECT_EQ(small.rowText(23).substr(0, 27), "F1 Help  F5 Look  F10 Leave");
    // The 17 rows shown: the last 16 and the empty line below them.
    EXPECT_EQ(small.rowText(3).substr(21, 7), "  4.000");
    EXPECT_EQ(small.rowText(18).substr(21, 7), " 19.000");
    EXPECT_EQ(small.rowText(20), std::string(80, ' '));
    const Screen& full = screens[1];
    EXPECT_EQ(full.rows(), 25);
    EXPECT_EQ(full.rowText(22).substr(0, 68),
              "Enter Edit  Ins Insert row  Del Delete row  Ctrl-U Undo  Ctrl-R Redo");
    EXPECT_EQ(full.rowText(23).substr(0, 12), "Row 18 of 20");
    EXPECT_EQ(full.rowText(24).substr(0, 27), "F1 Help  F5 Look  F10 Leave");
    // This line held the row keys while the terminal had 24 lines; it must be wiped when they move
    // down.
    EXPECT_EQ(full.rowText(21), std::string(80, ' '));
    EXPECT_EQ(full.rowText(3).substr(21, 7), "  4.000");
}

TEST(EditorScreen, KeyBarIsTheSameInEveryProgramButForTheMenu) {
    struct Case {
        std::vector<KeyHint> menu;
        const char* bottom;
    } cases[] = {
        {{{"F5", "Run Snap"}, {"F6", "Read Lot File"}, {"F7", "Chainages from DB"}},
         "F1 Help  F5 Run Snap  F6 Read Lot File  F7 Chainages from DB  F10 Leave"},
        {{{"F5", "Run Snap"}, {"F6", "Change RD of points not in BW"}},
         "F1 Help  F5 Run Snap  F6 Change RD of points not in BW  F10 Leave"},
        {{}, "F1 Help  F10 Leave"},
    };
    for (const Case& c : cases) {
        // The menu changes only the bottom line; the line of row keys is compared with the same
        // text for every menu.
        KeyBar bar = editorKeyBar(c.menu);
        EXPECT_EQ(barText(bar.keys), c.bottom);
        EXPECT_EQ(barText(bar.moreKeys),
                  "Enter Edit  Ins Insert row  Del Delete row  Ctrl-U Undo  Ctrl-R Redo");
    }
    // An entry that does not fit whole is left out, not cut.
    EXPECT_EQ(barText({{"F1", std::string(70, 'a')}, {"F10", "Leave"}}),
              "F1 " + std::string(70, 'a'));
}

TEST(EditorScreen, TheEntryIsShownInTheCellWithTheCursorAfterIt) {
    // F5 comes with the entry still open, so the entry is stored and the command is called without
    // an Enter.
    ScopedUi term("12.5" + F5, TERMINAL);
    TableDef def = extraLayout();
    TableFile file;
    extraColumns(file);
    TableEditor editor;
    seen = Seen{};
    seen.file = &file;
    editor.setMenuHandler(handler0, 0);
    // The picture before F5 stored the entry: the handler sees the screen
    // as it was while typing.
    editor.run(3, 17, def, file);
    const Screen& s = seen.screen;
    // The cell is 25 wide: 20 blanks, the four characters typed, and one place kept free for the
    // cursor.
    EXPECT_EQ(s.rowText(3).substr(3, 25), std::string(20, ' ') + "12.5 ");
    int first = 0;
    EXPECT_EQ(reverseCellsOnRow(s, 3, first), 25);
    EXPECT_EQ(first, 3);
    EXPECT_NE(s.rowText(23).find("New row (0 rows)  Enter stores, Esc drops"), std::string::npos);
    // The terminal cursor stands right after the "12.5", in the cell's last place.
    EditorModel typing;
    // The editor's own model cannot be reached from outside, so one is built by hand with the same
    // entry, standing on row 0, column 0.
    typing.editing = true;
    typing.entry = "12.5";
    int row = 0, col = 0;
    entryCursor(def, typing, 3, row, col);
    EXPECT_EQ(row, 3);
    // The cell covers columns 3 to 27, so its last place is 3 + 25 - 1 = 27.
    EXPECT_EQ(col, 27);
}

TEST(EditorScreen, PageDownShowsTheNextRowsAndInsertDeleteRedraw) {
    ScopedUi term(PGDN + INS + DOWN + DEL + F5, TERMINAL);
    TableDef def = extraLayout();
    TableFile file;
    extraColumns(file);
    // Each cell holds 10 * row + column, so the number on a screen line names the table row drawn
    // there: 180.000 is row 18.
    fillTable(file, {COL_DOUBLE, COL_DOUBLE, COL_DOUBLE}, 40);
    TableEditor editor;
    seen = Seen{};
    seen.file = &file;
    editor.setMenuHandler(handler0, 0);
    editor.run(3, 17, def, file);
    const Screen& s = seen.screen;
    // PgDn: row 17 on top; Insert made an empty row there; Down and Delete
    // removed the old row 17, so row 18 follows the empty one.
    EXPECT_EQ(s.rowText(3).substr(3, 25), std::string(18, ' ') + "  0.000");
    EXPECT_EQ(s.rowText(4).substr(3, 25), std::string(18, ' ') + "180.000");
    // One row inserted and one deleted leave the count where it was.
    EXPECT_EQ(file.endRow, 40);
    int first = 0;
    // After Down and Delete the cursor is on the second line shown, and the line above must have
    // lost its highlight.
    EXPECT_EQ(reverseCellsOnRow(s, 4, first), 25);
    EXPECT_EQ(reverseCellsOnRow(s, 3, first), 0);
}

TEST(EditorScreen, ProgressIsClearedAndRedrawShowsNewCells) {
    // The picture kept by handler2 shows the screen inside the command, while term.row() gives
    // what the terminal shows after the run. The test needs both to see the marks come and go.
    ScopedUi term(F7, TERMINAL);
    TableDef def = extraLayout();
    TableFile file;
    extraColumns(file);
    fillTable(file, {COL_DOUBLE, COL_DOUBLE, COL_DOUBLE}, 2);
    TableEditor editor;
    seen = Seen{};
    seen.file = &file;
    seen.def = &def;
    seen.editor = &editor;
    editor.setMenuHandler(handler2, 2);
    editor.run(3, 17, def, file);
    // Inside the command: redraw showed the new cell and the marks.
    EXPECT_EQ(seen.screen.rowText(3).substr(3, 25), std::string(18, ' ') + "777.000");
    EXPECT_NE(seen.screen.rowText(23).find("....."), std::string::npos);
    // Back in the editor the marks are gone.
    EXPECT_EQ(term.row(23).find("....."), std::string::npos);
}

void commandWritingMessages() {
    // Ends without waiting for a key, so the text could vanish unread when the table is drawn
    // again; that is why the editor must repeat it.
    consoleWrite("\nerror in lot file");
    consoleWrite("\ndot command not supported");
}

void commandWithNotice() {
    consoleWrite("\x1b[2J\n\n\n\tCant open database");
    // The wait for a key is what separates this command from the one above: the user has had time
    // to read the notice.
    getch();
}

TEST(EditorScreen, ConsoleTextNoKeyFollowedStaysOnTheStatusLine) {
    ScopedUi term("", TERMINAL);
    // The last key, "k", answers the getch() inside the notice. The pauses hold back each key
    // until the command before it is done, as keys typed ahead would be dropped.
    term.io().keys(F5).pause().keys(F6).pause().keys("k");
    TableDef def = extraLayout();
    TableFile file;
    extraColumns(file);
    fillTable(file, {COL_DOUBLE, COL_DOUBLE, COL_DOUBLE}, 2);
    TableEditor editor;
    editor.setMenuHandler(commandWritingMessages, 0);
    editor.setMenuHandler(commandWithNotice, 1);
    editor.setMenuLabel("Messages", 0);
    editor.setMenuLabel("Notice", 1);
    editor.run(3, 17, def, file);
    // The words sent to the terminal, cursor moves and attributes read as
    // blanks: after F5 the messages were drawn on the console, then again
    // on the status line, where they stay until the next key.
    std::string words;
    const std::string& out = term.output();
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The inner loop runs to the letter that ends the escape sequence, and the outer step
        // passes that letter. The whole sequence counts as one blank, so words drawn at different
        // places do not run together.
        if (out[i] == '\x1b') {
            while (i < out.size() && !std::isalpha(static_cast<unsigned char>(out[i]))) ++i;
            if (words.empty() || words.back() != ' ') words += ' ';
        } else if (out[i] != ' ' || (!words.empty() && words.back() != ' ')) {
            // Reached for any character but a blank, and for a blank only when it follows a word,
            // so runs of blanks shrink to one. Words can then be found however they were spaced on
            // the screen.
            words += out[i];
        }
    }
    auto count = [&](const std::string& text) {
        int n = 0;
        // The search goes on one place after each hit, and stops when find gives npos.
        for (auto at = words.find(text); at != std::string::npos; at = words.find(text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("error in lot file dot command not supported"), 2) << words;
    // The notice of F6 was read with a key: it is not repeated.
    EXPECT_EQ(count("Cant open database"), 1) << words;
    // The headings are back on the terminal, so the table was drawn again over the console text.
    EXPECT_NE(term.row(2).find("Chainage Interval"), std::string::npos);
}

}  // namespace
}  // namespace kyt

namespace kyt {
namespace {

TEST(EditorScreen, ALongEntryShowsItsEndAndWideTablesAreClipped) {
    TableDef def = skewLayout();
    TableFile file;
    skewColumns(file);
    EditorModel m;
    openModel(m, file, 5, 17);
    m.col = 1;
    m.editing = true;
    // Twenty digits in a cell of 14: the last 13 are shown and one place stays free for the
    // cursor, so the user sees the end being typed.
    m.entry = "12345678901234567890";
    Screen s;
    drawTable(s, def, file, m, 8);
    EXPECT_EQ(s.rowText(3).substr(23, 14), "8901234567890 ");

    TableDef wide;
    wide.setColumnCount(16);
    // Sixteen columns of 80 make 1280 places, far more than the screen has, so drawing must stop
    // at its edge.
    for (std::int16_t c = 0; c < 16; ++c) wide.setWidth(80, c);
    wide.finish();
    TableFile many;
    fillTable(many, std::vector<int>(16, COL_DOUBLE), 1);
    openModel(m, many, 16, 17);
    m.col = 15;  // far off the screen's right edge
    Screen w;
    drawTable(w, wide, many, m, 3);
    // From screen column 3 there are only 77 places left for the first column. Its value is
    // aligned to the screen's last column and shown whole, not cut off at the right.
    EXPECT_EQ(w.rowText(3).substr(70, 10), "     0.000");
    int row = 0, col = 0;
    entryCursor(wide, m, 3, row, col);
    // Column 15 would lie far outside, so the cursor is held at the last screen column.
    EXPECT_EQ(col, SCREEN_COLS - 1);
}

}  // namespace
}  // namespace kyt

namespace kyt {
namespace {

// Kept apart from `seen` because it is taken while the window is open, and the handler has no
// other way to hand it to the test.
Screen underWindow;

void commandWithWindow() {
    // A local object: the window is there only while the command runs, so the picture has to be
    // copied before the function returns.
    TextWindow box;
    box.open(3, 30, 2, 30);
    box.setLine("Reading", 0);
    box.show();
    double v = 555.0;
    seen.file->setCell(&v, 0, 0);
    seen.editor->redraw();  // while the box is still open
    underWindow = ui().screen();
}

TEST(EditorScreen, RedrawUnderAnOpenWindowKeepsTheWindowOnTop) {
    ScopedUi term(F5, TERMINAL);
    TableDef def = extraLayout();
    TableFile file;
    extraColumns(file);
    fillTable(file, {COL_DOUBLE, COL_DOUBLE, COL_DOUBLE}, 1);
    TableEditor editor;
    seen = Seen{};
    seen.file = &file;
    seen.editor = &editor;
    editor.setMenuHandler(commandWithWindow, 0);
    editor.run(3, 17, def, file);
    // The box covers rows 2-4, columns 30-59: its text is still there...
    EXPECT_EQ(underWindow.rowText(3).substr(32, 7), "Reading");
    // ...and beside it the new value is drawn at once.
    EXPECT_EQ(underWindow.rowText(3).substr(3, 25), std::string(18, ' ') + "555.000");
    // And once the box has gone, the picture beneath is the new one.
    EXPECT_EQ(term.row(3).substr(3, 25), std::string(18, ' ') + "555.000");
    EXPECT_EQ(term.row(2).substr(3, 25), "            From Chainage");
}

}  // namespace
}  // namespace kyt
