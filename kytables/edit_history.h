// The editor's undo: each edit of the open table (a typed value stored, a
// row inserted or deleted, a command that rewrote rows, such as Read Lot
// File) kept as the stored rows it changed, before and after, so that it
// can be taken back and put back again, one edit after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jobdata/table_format_types.h"

class TableFile;

namespace kyt {

class EditHistory {
public:
    // The most edits kept, and the most bytes of rows they keep: past either
    // the oldest edits are forgotten (a table of 32767 rows read from a lot
    // file twice is some megabytes).
    static constexpr std::size_t MAX_EDITS = 1000;
    static constexpr std::size_t MAX_BYTES = 64u << 20;

    // The table as it stands before something that may change it.
    void before(const TableFile& file);
    // After it: when the table changed, that is an edit to take back (and
    // what was taken back can no longer be put back). True when it changed.
    bool after(const TableFile& file);

    // Takes back the last edit, or puts back the last one taken back: the
    // table as it was. False when there is none. `row` is the first row
    // the edit changed.
    bool undo(TableFile& file, std::int32_t& row);
    bool redo(TableFile& file, std::int32_t& row);
    bool canUndo() const { return !undone_.empty(); }
    bool canRedo() const { return !redone_.empty(); }
    std::size_t bytesKept() const { return bytes_; }

private:
    // The counters and the stored rows between the rows that stayed alike
    // at the start (`first` of them) and at the end.
    struct Side {
        std::int32_t firstRow = 0, endRow = 0;
        std::size_t stored = 0;  // stored rows in all
        std::vector<TableRow> rows;
    };
    struct Edit {
        std::size_t first = 0;
        Side before, after;
        std::size_t bytes() const;
    };

    bool pending_ = false;
    std::int32_t pendingFirst_ = 0, pendingEnd_ = 0;
    std::vector<TableRow> pendingRows_;
    std::vector<Edit> undone_;  // edits to take back, the last one last
    std::vector<Edit> redone_;  // edits taken back, to put back
    std::size_t bytes_ = 0;

    void keep(Edit edit);
    bool step(std::vector<Edit>& from, std::vector<Edit>& to, TableFile& file, std::int32_t& row);
    static void apply(TableFile& file, std::size_t first, const Side& from, const Side& to);
};

}  // namespace kyt
