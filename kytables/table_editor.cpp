// TableEditor: the editor's main loop. Keys go to the editing model, the
// picture is drawn from it, menu commands run in between.
#include "kytables/table_editor.h"

#include <algorithm>
#include <vector>

#include "compiler/gcc_restrict.h"
#include "kytables/editor_view.h"
#include "kytables/list_window.h"
#include "kytables/table_def.h"
#include "kytables/table_file.h"
#include "kytables/text_window.h"
#include "kytables/ui.h"

namespace {

// GCC places its report on the function's closing brace, so the bracket
// holds the whole function.
GCC_RESTRICT_FALSE_POSITIVE_BEGIN
std::vector<kyt::KeyHint> menuEntries(const std::string* labels, const MenuHandler* handlers) {
    std::vector<kyt::KeyHint> menu;
    for (int i = 0; i < TableEditor::MENU_ENTRIES; ++i) {
        if (handlers[i] == nullptr && labels[i].empty()) continue;
        menu.push_back({"F" + std::to_string(5 + i), labels[i]});
    }
    return menu;
}
GCC_RESTRICT_FALSE_POSITIVE_END

}  // namespace

void TableEditor::setMenuLabel(const char* text, std::int16_t index) {
    if (index >= 0 && index < MENU_ENTRIES) labels_[index] = text != nullptr ? text : "";
}

void TableEditor::setHelpText(const std::vector<std::string>& lines) {
    helpText_ = lines;
}

void TableEditor::setMenuHandler(MenuHandler handler, std::int16_t index) {
    if (index >= 0 && index < MENU_ENTRIES) handlers_[index] = handler;
}

void TableEditor::redraw() {
    if (file_ == nullptr || def_ == nullptr) return;
    kyt::clampModel(model_, *file_);
    drawAll();
}

void TableEditor::drawAll() {
    kyt::Ui& u = kyt::ui();
    if (!u.screenMode()) return;
    // A terminal of 24 lines has room for one row fewer above the key bar.
    const int screenRows = u.screen().rows();
    model_.visibleRows = std::clamp(requestedRows_, 1, kyt::editorMaxRows(screenRows));
    kyt::clampModel(model_, *file_);
    // Drawn beneath any windows a command has open, so they stay on top and
    // bring back the fresh picture when they go.
    kyt::Screen picture;
    picture.setRows(screenRows);
    kyt::drawTable(picture, *def_, *file_, model_, layout_);
    for (int r = 0; r < kyt::keyBarMoreRow(screenRows); ++r) {
        for (int c = 0; c < kyt::SCREEN_COLS; ++c) u.windows().putBase(r, c, picture.at(r, c));
    }
    u.setKeyBar(kyt::editorKeyBar(menuEntries(labels_, handlers_)));
    u.setStatusInfo(kyt::statusInfo(model_, *file_));
    u.drawStatusLine();
    if (model_.editing) {
        int row = 0, col = 0;
        kyt::entryCursor(*def_, model_, layout_, row, col);
        u.setCursor(row, col);
    } else {
        u.hideCursor();
    }
    u.present();
}

void TableEditor::showHelp() {
    if (kyt::ui().screenMode()) {
        // More than a box holds: a list the user scrolls.
        const std::vector<std::string> lines =
            kyt::screenHelpLines(menuEntries(labels_, handlers_), helpText_);
        auto first = lines.begin() + 1;
        if (first != lines.end() && first->empty()) ++first;  // the list has its own
        kyt::showList(lines.front(), {first, lines.end()});
        return;
    }
    // A stream gets the help it always got, so a batch transcript stays
    // as it was.
    std::vector<std::string> lines = kyt::helpLines(menuEntries(labels_, handlers_));
    std::size_t width = 0;
    for (const std::string& l : lines) width = std::max(width, l.size());
    TextWindow window;
    window.open(static_cast<std::int16_t>(lines.size() + 2), static_cast<std::int16_t>(width + 4),
                1, static_cast<std::int16_t>((kyt::SCREEN_COLS - static_cast<int>(width) - 4) / 2));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        window.setLine(lines[i].c_str(), static_cast<std::int16_t>(i));
    }
    window.show();
    window.input(1);
}

void TableEditor::runMenu(int index) {
    kyt::Ui& u = kyt::ui();
    if (handlers_[index] == nullptr) {
        GCC_RESTRICT_FALSE_POSITIVE_BEGIN
        u.statusMessage("F" + std::to_string(5 + index) + " has no command here");
        GCC_RESTRICT_FALSE_POSITIVE_END
        return;
    }
    u.hideCursor();
    u.present();
    // The command walks the rows with curRow; it starts at the cursor, and
    // the editor keeps its own cursor whatever the command leaves there.
    file_->curRow = model_.row;
    u.beginCommand();
    // What the command does to the rows (Read Lot File, Chainages from DB)
    // is one edit, taken back as a whole.
    kyt::beginCommandEdit(model_, *file_);
    handlers_[index]();
    kyt::endCommandEdit(model_, *file_);
    u.endCommand();
    u.flushProgress();
    kyt::clampModel(model_, *file_);
    u.clearProgress();
    // Console notices drew over the screen; the whole picture is drawn
    // again before the next key. Console text that no key followed (the lot
    // import's item messages) would vanish unread under it: it stays on the
    // status line instead.
    std::string unread = u.takeUnreadConsoleText();
    if (!unread.empty()) u.statusMessage(unread);
}

void TableEditor::run(std::int16_t layout, std::int16_t visibleRows, TableDef& def,
                      TableFile& file) {
    def_ = &def;
    file_ = &file;
    layout_ = std::clamp<int>(layout, 0, kyt::SCREEN_COLS - 1);
    requestedRows_ = std::clamp<int>(visibleRows > 0 ? visibleRows : def.visibleRows(), 1,
                                     kyt::editorMaxRows(kyt::SCREEN_ROWS));
    int columns = std::min(static_cast<int>(def.columns().size()), file.columnCount());
    kyt::Ui& u = kyt::ui();
    kyt::openModel(model_, file, columns,
                   std::min(requestedRows_, kyt::editorMaxRows(u.screen().rows())));
    kyt::clampModel(model_, file);
    // A terminal that changes its height draws the editor anew at once.
    u.setRelayout([this] { drawAll(); });
    for (;;) {
        drawAll();
        int key = u.readKey();
        if (key == kyt::KEY_NONE) continue;
        u.clearStatusMessage();
        kyt::KeyOutcome out = kyt::applyEditorKey(model_, file, key);
        if (!out.message.empty()) u.statusMessage(out.message);
        if (out.action == kyt::EditorAction::LEAVE) break;
        if (out.action == kyt::EditorAction::HELP) showHelp();
        if (out.action == kyt::EditorAction::MENU) runMenu(out.menuIndex);
    }
    u.setRelayout(nullptr);
    u.setKeyBar({});
    u.hideCursor();
    u.present();
}
