// The table editor's picture: title, headings, rows, the current cell and
// the key line, drawn into a Screen from the editing model.
#pragma once

#include <string>
#include <vector>

#include "kytables/editor_model.h"
#include "kytables/screen.h"

class TableDef;
class TableFile;

namespace kyt {

constexpr int EDITOR_TITLE_ROW = 0;
constexpr int EDITOR_HEADING_ROW = 2;
constexpr int EDITOR_FIRST_ROW = 3;
constexpr int EDITOR_KEY_ROW = 24;

// A menu entry as the key line and the help show it.
struct MenuEntry {
    std::string key;    // "F5"
    std::string label;  // "Run Snap"
};

// The screen column where table column `col` starts.
int columnStart(const TableDef& def, int layout, int col);

// Draws rows 0 to 22: title and file name, headings, the visible rows with
// the current cell in reverse video (the entry in it while editing).
void drawTable(Screen& screen, const TableDef& def, const TableFile& file, const EditorModel& model,
               int layout);

// The key line: "F1 Help", the menu entries, "F10 Leave", and the row keys
// when there is room; key names in reverse video.
void drawKeyLine(Screen& screen, const std::vector<MenuEntry>& menu);

// The editor's part of the status line: where the cursor is.
std::string statusInfo(const EditorModel& model, const TableFile& file);

// Where the terminal cursor stands while an entry is typed: the last place
// of the cell, right after the entry.
void entryCursor(const TableDef& def, const EditorModel& model, int layout, int& row, int& col);

// The lines of the help window.
std::vector<std::string> helpLines(const std::vector<MenuEntry>& menu);

}  // namespace kyt
