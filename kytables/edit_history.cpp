// The editor's undo (see edit_history.h).
#include "kytables/edit_history.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "kytables/table_file.h"

namespace kyt {

namespace {

// Cells alike to the bit: a value typed again as it was changes nothing.
bool sameRow(const TableRow& a, const TableRow& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i].d, &b[i].d, sizeof a[i].d) != 0 || a[i].u != b[i].u) return false;
    }
    return true;
}

std::vector<TableRow> storedRows(const TableFile& file) {
    const TableData& data = file.data();
    const TableRowsView view = data.rows(0, data.storedRows());
    std::vector<TableRow> rows;
    rows.reserve(view.size());
    for (std::size_t i = 0; i < view.size(); ++i) rows.push_back(view[i]);
    return rows;
}

std::size_t rowBytes(const std::vector<TableRow>& rows) {
    std::size_t bytes = 0;
    for (const TableRow& row : rows) bytes += sizeof(TableRow) + row.size() * sizeof(TableCell);
    return bytes;
}

}  // namespace

std::size_t EditHistory::Edit::bytes() const {
    return sizeof(Edit) + rowBytes(before.rows) + rowBytes(after.rows);
}

// The rows copied into the room of the copy before, which is kept from one
// command to the next: after the first command no row is allocated again.
void EditHistory::before(const TableFile& file) {
    pending_ = true;
    pendingFirst_ = file.firstRow;
    pendingEnd_ = file.endRow;
    const TableData& data = file.data();
    const TableRowsView view = data.rows(0, data.storedRows());
    pendingRows_.resize(view.size());
    for (std::size_t row = 0; row < view.size(); ++row) {
        pendingRows_[row].assign(view[row].begin(), view[row].end());
    }
}

// The rows as they stand are compared where they are kept: only those
// between the rows alike at the start and at the end are copied, so that a
// command that changed nothing copies nothing.
bool EditHistory::after(const TableFile& file) {
    if (!pending_) return false;
    pending_ = false;
    const TableData& data = file.data();
    const TableRowsView now = data.rows(0, data.storedRows());
    const std::vector<TableRow>& was = pendingRows_;
    const std::size_t shorter = std::min(was.size(), now.size());
    std::size_t first = 0;
    while (first < shorter && sameRow(was[first], now[first])) ++first;
    std::size_t last = 0;  // alike at the end, after the first ones
    while (last < shorter - first &&
           sameRow(was[was.size() - 1 - last], now[now.size() - 1 - last])) {
        ++last;
    }
    const bool rowsAlike = first == was.size() && first == now.size();
    if (rowsAlike && pendingFirst_ == file.firstRow && pendingEnd_ == file.endRow) {
        return false;
    }
    Edit edit;
    edit.first = first;
    edit.before = {pendingFirst_,
                   pendingEnd_,
                   was.size(),
                   {was.begin() + static_cast<std::ptrdiff_t>(first),
                    was.end() - static_cast<std::ptrdiff_t>(last)}};
    edit.after = {file.firstRow, file.endRow, now.size(), {}};
    edit.after.rows.reserve(now.size() - first - last);
    for (std::size_t row = first; row < now.size() - last; ++row) {
        edit.after.rows.push_back(now[row]);
    }
    for (const Edit& gone : redone_) bytes_ -= gone.bytes();
    redone_.clear();
    keep(std::move(edit));
    return true;
}

void EditHistory::keep(Edit edit) {
    bytes_ += edit.bytes();
    undone_.push_back(std::move(edit));
    // The oldest go first; the last edit is kept whatever its size.
    std::size_t drop = 0;
    while (undone_.size() - drop > 1 && (undone_.size() - drop > MAX_EDITS || bytes_ > MAX_BYTES)) {
        bytes_ -= undone_[drop].bytes();
        ++drop;
    }
    undone_.erase(undone_.begin(), undone_.begin() + static_cast<std::ptrdiff_t>(drop));
}

// The table from the `from` side of an edit to its `to` side: the rows
// alike at the start and the end stay, the ones between are replaced.
void EditHistory::apply(TableFile& file, std::size_t first, const Side& from, const Side& to) {
    std::vector<TableRow> rows = storedRows(file);
    const std::size_t last = from.stored - first - from.rows.size();
    std::vector<TableRow> result;
    result.reserve(to.stored);
    result.insert(result.end(), rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(first));
    result.insert(result.end(), to.rows.begin(), to.rows.end());
    result.insert(result.end(), rows.end() - static_cast<std::ptrdiff_t>(last), rows.end());
    file.replaceStoredRows(std::move(result));
    file.firstRow = to.firstRow;
    file.endRow = to.endRow;
}

bool EditHistory::undo(TableFile& file, std::int32_t& row) {
    return step(undone_, redone_, file, row);
}

bool EditHistory::redo(TableFile& file, std::int32_t& row) {
    return step(redone_, undone_, file, row);
}

// The last edit of `from` applied backwards (undo) or forwards (redo), and
// moved to `to`.
bool EditHistory::step(std::vector<Edit>& from, std::vector<Edit>& to, TableFile& file,
                       std::int32_t& row) {
    if (from.empty()) return false;
    pending_ = false;
    Edit edit = std::move(from.back());
    from.pop_back();
    const bool back = &from == &undone_;
    apply(file, edit.first, back ? edit.after : edit.before, back ? edit.before : edit.after);
    row = static_cast<std::int32_t>(edit.first);
    to.push_back(std::move(edit));
    return true;
}

}  // namespace kyt
