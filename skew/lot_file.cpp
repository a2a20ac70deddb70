// "Read Lot File" (see lot_file.h): reads the lot file beside the point
// database and writes its sections into the skew table.
#include "skew/lot_file.h"

#include <cstdio>
#include <string>

#include "skew/skew_job.h"
#include "common/prompts.h"
#include "jobdata/lot_parse.h"
#include "skew/skew_globals.h"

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

}  // namespace

void readLotFile() {
    const JobParams params = readSkewJobParams();
    std::string text;
    if (!readWholeFile(jobFilePath(params, "skew"), text)) {
        showMessage(5, 40, 20, 5, {"Lot file SKEW not found", "Hit a key to abort lot read"},
                    WAIT_FIELD);
        return;
    }
    const LotImport import = parseLot(splitLotReads(text), MAX_TABLE_ROWS);
    skewTable.endRow = 0;
    skewTable.curRow = -1;
    storeCells(import);
    if (!import.messages.empty()) consoleWrite(import.messages.c_str());
    skewTable.endRow = import.records;
    skewTable.curRow = import.records - 1;
    skewEditor.redraw();
    if (import.overflow) {
        char first[40];
        std::snprintf(first, sizeof first, "Lot file has over %d sections", MAX_TABLE_ROWS);
        showMessage(5, 40, 20, 5, {first, "the rest were not read", "Hit a key to continue"},
                    WAIT_FIELD);
    }
}
