// "Read Lot File" (see lot_file.h): reads the lot file beside the point
// database and writes its sections into the skew table.
#include "skew/lot_file.h"

#include <cstdio>
#include <string>

#include "common/command_summary.h"
#include "common/prompts.h"
#include "jobdata/lot_parse.h"
#include "kytables/list_window.h"
#include "kytables/ui.h"
#include "skew/skew_globals.h"
#include "skew/skew_job.h"

namespace {

// The whole file, or false when it cannot be opened or read to its end: a
// lot cut short by a read error must not replace the table's rows.
bool readWholeFile(const std::string& path, std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    char chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    const bool complete = std::ferror(file) == 0;
    std::fclose(file);
    return complete;
}

void storeCells(const LotImport& import) {
    for (const LotCell& cell : import.cells) {
        if (cell.col == SKEW_COL_CHAINAGE) {
            setCellDouble(skewTable, cell.chainage, cell.col, cell.row);
        } else {
            setCellUnsigned(skewTable, cell.point, cell.col, cell.row);
        }
    }
}

// The item messages: on a terminal a list of its own, one message per line
// with its line of the lot file, since on the status line they would run
// together and be cut; a stream gets them as the console always did.
void showMessages(const LotImport& import, const std::string& path) {
    if (import.items.empty()) return;
    if (!kyt::ui().screenMode()) {
        consoleWrite(import.messages.c_str());
        return;
    }
    std::vector<std::string> lines;
    for (const LotMessage& item : import.items) {
        lines.push_back("line " + std::to_string(item.line) + ": " + item.text);
    }
    kyt::showList("Lot file " + path + ": " +
                      countOf(static_cast<long long>(lines.size()), "message", "messages"),
                  lines);
}

}  // namespace

void readLotFile() {
    const JobParams params = readSkewJobParams();
    std::string text;
    const std::string path = jobFilePath(params, "skew");
    if (!readWholeFile(path, text)) {
        showMessage(5, 40, 20, 5, {"Lot file SKEW not found", "Hit a key to abort lot read"},
                    WAIT_FIELD);
        showSummary(abandonedSummary("Read Lot File", "table unchanged"));
        return;
    }
    std::vector<int> lines;
    const std::vector<std::string> reads = splitLotReads(text, &lines);
    const LotImport import = parseLot(reads, MAX_TABLE_ROWS, &lines);
    skewTable.endRow = 0;
    skewTable.curRow = -1;
    storeCells(import);
    skewTable.endRow = import.records;
    skewTable.curRow = import.records - 1;
    skewEditor.redraw();
    showMessages(import, path);
    if (import.overflow) {
        char first[40];
        std::snprintf(first, sizeof first, "Lot file has over %d sections", MAX_TABLE_ROWS);
        showMessage(5, 40, 20, 5, {first, "the rest were not read", "Hit a key to continue"},
                    WAIT_FIELD);
    }
    showSummary(
        lotSummary(import.records, static_cast<long long>(import.items.size()), import.overflow));
}
