// "Read Lot File" (see lot_file.h): reads the lot file beside the point
// database and writes its sections into the skew table.
#include "skew/lot_file.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/command_summary.h"
#include "common/prompts.h"
#include "jobdata/lot_file_import.h"
#include "jobdata/visible_text.h"
#include "kytables/list_window.h"
#include "kytables/ui.h"
#include "skew/skew_globals.h"
#include "skew/skew_job.h"

namespace {

void storeCells(const LotImport& import) {
    for (const LotCell& cell : import.cells) {
        if (cell.col == SKEW_COL_CHAINAGE) {
            setCellDouble(skewTable, cell.chainage, cell.col, cell.row);
        } else {
            setCellUnsigned(skewTable, cell.point, cell.col, cell.row);
        }
    }
}

// On a terminal the item messages are a list of their own, one per line
// with its line of the lot file: on the console they would run together
// and vanish under the editor. A stream gets them as the console always
// did.
void showMessageList(const LotImport& import, const std::string& path) {
    if (import.messageCount == 0) return;
    std::vector<std::string> lines;
    for (const LotMessage& item : import.items) {
        lines.push_back("line " + std::to_string(item.line) + ": " + item.text);
    }
    const long long rest = import.messageCount - static_cast<long long>(import.items.size());
    if (rest > 0) lines.push_back("and " + countOf(rest, "message", "messages") + " more");
    kyt::showList("Lot file " + visibleText(path) + ": " +
                      countOf(import.messageCount, "message", "messages"),
                  lines);
}

// On a terminal a table that has rows is replaced only when the user says
// so (Ctrl-U takes the replacement back as well). A stream asks nothing, so
// that a batch transcript stays as it was.
bool mayReplaceRows() {
    skewTable.clampCounters();
    const std::int32_t rows = skewTable.endRow - skewTable.firstRow;
    if (!kyt::ui().screenMode() || rows <= 0) return true;
    const std::string question =
        "Replace the " + countOf(rows, "row", "rows") + " with the lot file's sections?";
    TextWindow ask;
    ask.open(4, 60, 19, 10);
    ask.setLine(question.c_str(), 0);
    ask.setLine("y/[n] ? ", 1);
    ask.show();
    const char* answer = ask.input(5);
    return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace

void readLotFile() {
    const JobParams params = readSkewJobParams();
    // The file is parsed as it is read, so its size does not matter; a lot
    // cut short by a read error does not replace the table's rows.
    const bool onConsole = !kyt::ui().screenMode();
    const std::string path = jobFilePath(params, "skew");
    LotImport import;
    const LotFileStatus status = importLotFile(
        path, MAX_TABLE_ROWS,
        [onConsole](const std::string& messages) {
            if (onConsole) consoleWrite(messages.c_str());
        },
        import);
    if (status != LotFileStatus::Read) {
        showMessage(5, 40, 20, 5, {"Lot file SKEW not found", "Hit a key to abort lot read"},
                    WAIT_FIELD);
        showSummary(abandonedSummary("Read Lot File", "table unchanged"));
        return;
    }
    if (!mayReplaceRows()) {
        showSummary(abandonedSummary("Read Lot File", "table unchanged"));
        return;
    }
    skewTable.endRow = 0;
    skewTable.curRow = -1;
    storeCells(import);
    if (onConsole && !import.messages.empty()) consoleWrite(import.messages.c_str());
    skewTable.endRow = import.records;
    skewTable.curRow = import.records - 1;
    skewEditor.redraw();
    if (!onConsole) showMessageList(import, path);
    if (import.overflow) {
        char first[40];
        std::snprintf(first, sizeof first, "Lot file has over %d sections", MAX_TABLE_ROWS);
        showMessage(5, 40, 20, 5, {first, "the rest were not read", "Hit a key to continue"},
                    WAIT_FIELD);
    }
    showSummary(lotSummary(import.records, import.messageCount, import.overflow));
}
