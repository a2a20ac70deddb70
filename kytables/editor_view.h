// The table editor's picture: title, headings, rows, the current cell and
// the key line, drawn into a Screen from the editing model.
#pragma once

#include <string>
#include <vector>

#include "kytables/editor_model.h"
#include "kytables/key_bar.h"
#include "kytables/screen.h"

class TableDef;
class TableFile;

namespace kyt {

constexpr int EDITOR_TITLE_ROW = 0;
constexpr int EDITOR_HEADING_ROW = 2;
constexpr int EDITOR_FIRST_ROW = 3;
// The rows the table may take on a screen of `screenRows` rows: above the
// key bar's second line.
constexpr int editorMaxRows(int screenRows) {
    return keyBarMoreRow(screenRows) - EDITOR_FIRST_ROW;
}

// The screen column where table column `col` starts.
int columnStart(const TableDef& def, int layout, int col);

// Draws the rows above the key bar's second line: title and file name, headings, the visible rows
// with the current cell in reverse video (the entry in it while editing).
void drawTable(Screen& screen, const TableDef& def, const TableFile& file, const EditorModel& model,
               int layout);

// The editor's key bar: "F1 Help", the menu entries (F5 to F7) and "F10
// Leave" on the bottom line, the row keys (Enter, Ins, Del) and undo and
// redo (Ctrl-U, Ctrl-R) above the status line; the same in every program
// but for the menu.
KeyBar editorKeyBar(const std::vector<KeyHint>& menu);

// The editor's part of the status line: where the cursor is.
std::string statusInfo(const EditorModel& model, const TableFile& file);

// Where the terminal cursor stands while an entry is typed: the last place
// of the cell, right after the entry.
void entryCursor(const TableDef& def, const EditorModel& model, int layout, int& row, int& col);

// The lines of the help window.
std::vector<std::string> helpLines(const std::vector<KeyHint>& menu);
// The help on a terminal, a list to scroll: its title, the keys (with
// those only a terminal has) and then the program's own lines.
std::vector<std::string> screenHelpLines(const std::vector<KeyHint>& menu,
                                         const std::vector<std::string>& programHelp);

}  // namespace kyt
