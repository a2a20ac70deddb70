// The table editor's picture, drawn into a Screen from the editing model.
#include "kytables/editor_view.h"

#include <algorithm>
#include <iterator>

#include "kytables/editor_format.h"
#include "kytables/table_def.h"
#include "kytables/table_file.h"

namespace kyt {

namespace {

// The right end of the table on the screen (exclusive), within 80 columns.
int tableEnd(const TableDef& def, int layout) {
    // Asking for the column after the last one adds up all widths: layout 4 and three columns of
    // 10 give 34.
    return std::min(SCREEN_COLS, columnStart(def, layout, static_cast<int>(def.columns().size())));
}

// The title starts at the table's left edge and the file name ends at its right edge. If they
// would meet, the name moves right to keep two blanks between them: with layout 0, a title of 20,
// a name of 15 and a table end of 30, the name ends at 37 and starts at 22.
void drawTitle(Screen& screen, const TableDef& def, const TableFile& file, int layout) {
    int left = std::clamp(layout, 0, SCREEN_COLS - 1);
    screen.put(EDITOR_TITLE_ROW, left, def.title(), ATTR_BOLD);
    std::string name = "Table " + file.fileName();
    int right = std::max(tableEnd(def, layout), left + static_cast<int>(def.title().size()) + 2 +
                                                    static_cast<int>(name.size()));
    // The screen edge outranks the two blanks, so the name's end stays visible.
    right = std::min(right, SCREEN_COLS);
    screen.put(EDITOR_TITLE_ROW, right - static_cast<int>(name.size()), name);
}

void drawHeadings(Screen& screen, const TableDef& def, int layout) {
    const auto& columns = def.columns();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        // Cut to the column's width so that it cannot run into the next heading, then
        // right-aligned over the values: a heading of 4 in a column of 8 starts 4 places in.
        std::string h = columns[c].heading.substr(0, static_cast<std::size_t>(columns[c].width));
        int x = columnStart(def, layout, c) + columns[c].width - static_cast<int>(h.size());
        screen.put(EDITOR_HEADING_ROW, x, h, ATTR_BOLD);
    }
}

// The text of one cell in `width` places (the column's width, or what of
// it the screen shows, so a value is never cut off at the edge): the value
// in its format, the entry while typing, blanks on the empty line and below.
std::string cellText(const TableDef& def, const TableFile& file, const EditorModel& m,
                     std::int32_t row, int col, int width) {
    // Comes before the test for the empty line, because a new row's first value is typed there,
    // where no cell exists yet.
    if (m.editing && row == m.row && col == m.col) {
        // Right-aligned like the values, with the last place kept for the
        // cursor; a long entry shows its end.
        std::size_t room = static_cast<std::size_t>(width - 1);
        // With width 8 there is room for 7: an entry of 3 gets 4 blanks before it, and one of 10
        // shows its last 7 characters. The width must be at least 1, or the unsigned room would
        // wrap round; drawRows sees to that.
        std::size_t shown = std::min(m.entry.size(), room);
        return std::string(room - shown, ' ') + m.entry.substr(m.entry.size() - shown) + ' ';
    }
    // Columns from m.columns on are defined but cannot be edited; they stay blank and their cells
    // are not read.
    if (row >= file.endRow || col >= m.columns) {
        return std::string(static_cast<std::size_t>(width), ' ');
    }
    return formatCell(def.columns()[col].format, file.columnType(col), file.cellAsDouble(col, row),
                      width);
}

void drawRows(Screen& screen, const TableDef& def, const TableFile& file, const EditorModel& m,
              int layout) {
    int columns = static_cast<int>(def.columns().size());
    for (int i = 0; i < m.visibleRows; ++i) {
        std::int32_t row = m.top + i;
        int y = EDITOR_FIRST_ROW + i;
        for (int c = 0; c < columns; ++c) {
            int x = columnStart(def, layout, c);
            // A column of 10 that starts at 75 gets the 5 places left on an 80 column screen, and
            // the value is formatted for those 5. One that starts at the edge or beyond ends the
            // row.
            int width = std::min(def.columns()[c].width, SCREEN_COLS - x);
            if (width <= 0) break;
            bool current = row == m.row && c == m.col;
            screen.put(y, x, cellText(def, file, m, row, c, width),
                       current ? ATTR_REVERSE : ATTR_NORMAL);
        }
    }
}

}  // namespace

// Column 0 starts at layout itself, and a col past the last column gives the table's right end,
// which tableEnd relies on.
int columnStart(const TableDef& def, int layout, int col) {
    int x = layout;
    const auto& columns = def.columns();
    for (int c = 0; c < col && c < static_cast<int>(columns.size()); ++c) x += columns[c].width;
    return x;
}

void drawTable(Screen& screen, const TableDef& def, const TableFile& file, const EditorModel& model,
               int layout) {
    // Blanks whatever an earlier picture left, since the drawing below does not cover every cell.
    // On 24 rows this clears rows 0 to 20 and leaves the bottom three to the key bar and the
    // status line.
    for (int row = 0; row < keyBarMoreRow(screen.rows()); ++row) {
        screen.fill(row, 0, SCREEN_COLS, U' ');
    }
    drawTitle(screen, def, file, layout);
    drawHeadings(screen, def, layout);
    drawRows(screen, def, file, model, layout);
}

KeyBar editorKeyBar(const std::vector<KeyHint>& menu) {
    KeyBar bar;
    bar.keys.push_back({"F1", "Help"});
    bar.keys.insert(bar.keys.end(), menu.begin(), menu.end());
    bar.keys.push_back({"F10", "Leave"});
    bar.moreKeys = {{"Enter", "Edit"},
                    {"Ins", "Insert row"},
                    {"Del", "Delete row"},
                    {"Ctrl-U", "Undo"},
                    {"Ctrl-R", "Redo"}};
    return bar;
}

// Rows are counted from 1 at firstRow, whatever its index: with firstRow 0 and endRow 5, row 2
// reads "Row 3 of 5" and row 5, the empty line, "New row (5 rows)".
std::string statusInfo(const EditorModel& model, const TableFile& file) {
    std::int32_t count = std::max(0, file.endRow - file.firstRow);
    std::int32_t number = model.row - file.firstRow + 1;
    std::string info = model.row >= file.endRow
                           ? "New row (" + std::to_string(count) + (count == 1 ? " row)" : " rows)")
                           : "Row " + std::to_string(number) + " of " + std::to_string(count);
    if (model.editing) info += "  Enter stores, Esc drops";
    return info;
}

void entryCursor(const TableDef& def, const EditorModel& model, int layout, int& row, int& col) {
    int width =
        model.col < static_cast<int>(def.columns().size()) ? def.columns()[model.col].width : 1;
    int x = columnStart(def, layout, model.col);
    row = EDITOR_FIRST_ROW + (model.row - model.top);
    // This is the place cellText keeps blank after the entry. It follows the same cut at the edge:
    // a cell at 70 with width 15 puts the cursor in column 79.
    col = std::min(SCREEN_COLS, x + width) - 1;
}

namespace {

// The keys of the help, both ways of running.
std::vector<std::string> keyLines(const std::vector<KeyHint>& menu) {
    // Each text starts 18 places in, and the menu lines added below must keep to that.
    std::vector<std::string> lines = {
        "Keys of the table editor",
        "",
        "Arrows            move between the cells",
        "Tab, Shift-Tab    next, previous cell",
        "PgUp, PgDn        one page up, down",
        "Home, End         first row, last row",
        "0-9 . - +         type a new value into the cell",
        "Enter or F2       change the cell / store the value",
        "Backspace         remove the last character typed",
        "Esc               drop the value typed / leave",
        "Insert or Ctrl-N  insert an empty row above",
        "Delete or Ctrl-Y  delete the row",
    };
    for (const KeyHint& e : menu) {
        std::string key = e.key;
        // Pads a short key name to the 18 places, "F5" with 16 blanks, and would cut a longer one.
        key.resize(18, ' ');
        lines.push_back(key + e.label);
    }
    lines.push_back("F10               leave the editor");
    lines.push_back("F1                this list of keys");
    return lines;
}

// Kept apart from keyLines because screenHelpLines puts more keys between the two.
const char* const NEW_ROW_LINES[] = {"A value typed on the empty line below the last row",
                                     "makes a new row."};

}  // namespace

std::vector<std::string> helpLines(const std::vector<KeyHint>& menu) {
    std::vector<std::string> lines = keyLines(menu);
    lines.push_back("");
    lines.insert(lines.end(), std::begin(NEW_ROW_LINES), std::end(NEW_ROW_LINES));
    lines.push_back("");
    // This window closes on a key and says so; the scrolled list of screenHelpLines has no such
    // line.
    lines.push_back("Hit a key to continue");
    return lines;
}

std::vector<std::string> screenHelpLines(const std::vector<KeyHint>& menu,
                                         const std::vector<std::string>& programHelp) {
    std::vector<std::string> lines = keyLines(menu);
    lines.push_back("Ctrl-L            draw the screen again");
    lines.push_back("Ctrl-U            take back the last edit of the table");
    lines.push_back("Ctrl-R            put back the edit taken back");
    // Without menu entries there is no command to stop, so the line is left out.
    if (!menu.empty()) {
        lines.push_back("Esc, Ctrl-C       while a command runs: stop it between two records");
    }
    lines.push_back("");
    lines.insert(lines.end(), std::begin(NEW_ROW_LINES), std::end(NEW_ROW_LINES));
    // The blank line only separates the program's own lines, so without them the list does not end
    // in an empty one.
    if (!programHelp.empty()) lines.push_back("");
    lines.insert(lines.end(), programHelp.begin(), programHelp.end());
    return lines;
}

}  // namespace kyt
