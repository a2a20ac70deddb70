// "Read Lot File" (see lot_file.h): reads the lot file beside the point
// database and writes its sections into the skew table.
#include "skew/lot_file.h"

#include <cstdio>
#include <string>

#include "common/prompts.h"
#include "jobdata/lot_file_import.h"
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

}  // namespace

void readLotFile() {
    const JobParams params = readSkewJobParams();
    // The file is parsed as it is read, so its size does not matter; a lot
    // cut short by a read error does not replace the table's rows.
    LotImport import;
    const LotFileStatus status = importLotFile(
        jobFilePath(params, "skew"), MAX_TABLE_ROWS,
        [](const std::string& messages) { consoleWrite(messages.c_str()); }, import);
    if (status != LotFileStatus::Read) {
        showMessage(5, 40, 20, 5, {"Lot file SKEW not found", "Hit a key to abort lot read"},
                    WAIT_FIELD);
        return;
    }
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
