// TableEditor: the full-screen table editor with up to three menu entries
// of the program's own (F5, F6, F7).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kytables/editor_model.h"

class TableDef;
class TableFile;

// A menu command: no arguments, no result. It runs inside TableEditor::run
// and may change the table, open windows or end the program.
using MenuHandler = void (*)();

class TableEditor {
public:
    static constexpr int MENU_ENTRIES = 3;

    void setMenuLabel(const char* text, std::int16_t index);
    // Lines the help (F1) adds on a terminal after the keys: what the
    // program's commands read and write, and its words.
    void setHelpText(const std::vector<std::string>& lines);
    void setMenuHandler(MenuHandler handler, std::int16_t index);
    // Shows the rows again after a handler changed them.
    void redraw();
    // Edits until the user leaves. `layout` is the column of the table's
    // left edge; visibleRows the rows shown at once.
    void run(std::int16_t layout, std::int16_t visibleRows, TableDef& def, TableFile& file);

private:
    std::string labels_[MENU_ENTRIES];
    std::vector<std::string> helpText_;
    MenuHandler handlers_[MENU_ENTRIES] = {};
    TableDef* def_ = nullptr;
    TableFile* file_ = nullptr;
    int layout_ = 0;
    int requestedRows_ = 1;  // the rows shown where the screen has room
    kyt::EditorModel model_;

    void drawAll();
    void showHelp();
    void runMenu(int index);
};
