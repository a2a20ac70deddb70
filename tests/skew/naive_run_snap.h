// "Run Snap" with its two passes written as plainly as they can be: every
// row tested for every record, in row order, stepping skewTable.curRow.
// The program's passes must give exactly what these give: the same
// records, marks, boxes and notices in the same order.
#pragma once

#include <cstdint>
#include <vector>

#include "skew/skew_globals.h"
#include "skew/snap_run.h"

namespace reference {

class NaiveSnapRun : public SnapRun {
public:
    using SnapRun::SnapRun;

protected:
    void notePoints(const PointRecord& record) override {
        forEachRow([&](const SectionRow& row, SectionWork& work) {
            notePoint(row, work, record.pointNo(), record.x(), record.y());
        });
    }

    void placePoints(PointRecord& record) override {
        const double x = record.x();
        const double y = record.y();
        forEachRow([&](const SectionRow& row, SectionWork& work) {
            const auto index = static_cast<std::size_t>(skewTable.curRow - skewTable.firstRow);
            takePoint(index, placePoint(row, work, x, y), record);
        });
    }

private:
    template <typename Visit>
    void forEachRow(Visit visit) {
        for (skewTable.curRow = skewTable.firstRow; skewTable.curRow < skewTable.endRow;
             ++skewTable.curRow) {
            const auto index = static_cast<std::size_t>(skewTable.curRow - skewTable.firstRow);
            visit(rows()[index], work()[index]);
        }
    }
};

// The plain "Chainages from DB" walk over records already read: every row
// compared with every record.
inline void takeChainages(const std::vector<PointRecord>& records) {
    skewTable.clampCounters();
    for (const PointRecord& record : records) {
        for (skewTable.curRow = skewTable.firstRow; skewTable.curRow < skewTable.endRow;
             ++skewTable.curRow) {
            const auto row = static_cast<std::int16_t>(skewTable.curRow);
            if (cellUnsigned(skewTable, SKEW_COL_CENTRE, row) == record.pointNo()) {
                setCellDouble(skewTable, static_cast<double>(record.chainage()), SKEW_COL_CHAINAGE,
                              row);
            }
        }
    }
}

}  // namespace reference
