// TableFile: the table's rows in memory, its settings and its file name,
// and what the user is told about its file. Loading, encoding and the disk
// work are the job data library's (jobdata/table_store, table_format_disk).
#include "kytables/table_file.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "jobdata/table_format_disk.h"
#include "jobdata/table_format_name.h"
#include "jobdata/table_store.h"
#include "jobdata/visible_text.h"
#include "kytables/text_window.h"
#include "kytables/ui.h"

namespace {

// What out of range cells read as: zero of either type.
const kyt::TableCell ZERO_CELL{};

std::int32_t clampTo(std::int32_t value, std::int32_t low, std::int32_t high) {
    return std::min(std::max(value, low), high);
}

}  // namespace

void TableFile::setStorage(const char* kind) {
    storage_ = storageNamed(kind);
}

void TableFile::setColumnType(int code, std::int16_t col) {
    if (isColumnType(code)) data_.setColumnType(col, static_cast<ColumnType>(code));
}

void TableFile::setNamePattern(const char* pattern) {
    pattern_ = pattern != nullptr ? pattern : "";
}

void TableFile::setNumber(int number) {
    number_ = number;
}

std::string TableFile::fileName() const {
    return kyt::formatTableName(pattern_, number_);
}

TableFile::Range TableFile::clamped() const {
    std::int32_t end = clampTo(endRow, 0, MAX_TABLE_ROWS);
    return Range{clampTo(firstRow, 0, end), end};
}

void TableFile::clampCounters() {
    Range r = clamped();
    firstRow = r.first;
    endRow = r.end;
}

std::int16_t TableFile::rowCount() const {
    Range r = clamped();
    return static_cast<std::int16_t>(r.end - r.first);
}

int TableFile::columnType(int col) const {
    return data_.columnType(col).value_or(ColumnType{});
}

const void* TableFile::cell(std::int16_t col, std::int16_t row) const {
    const kyt::TableCell* found = data_.storedCell(col, row);
    if (found == nullptr) found = &ZERO_CELL;
    if (columnType(col) == COL_UNSIGNED) return &found->u;
    return &found->d;
}

double TableFile::cellAsDouble(int col, int row) const {
    if (col < 0 || col > INT16_MAX || row < 0 || row > INT16_MAX) return 0.0;
    return data_.widenedAt(col, row);
}

bool TableFile::setCell(const void* value, std::int16_t col, std::int16_t row) {
    if (value == nullptr || !data_.validColumn(col) || row < 0 || row >= MAX_TABLE_ROWS) {
        return false;
    }
    clampCounters();
    if (columnType(col) == COL_UNSIGNED) {
        data_.setUnsigned(col, row, *static_cast<const std::uint16_t*>(value));
    } else {
        data_.setDouble(col, row, *static_cast<const double*>(value));
    }
    if (row >= endRow) endRow = row + 1;
    return true;
}

bool TableFile::insertRow(std::int32_t row) {
    clampCounters();
    if (row < 0 || row > endRow || endRow >= MAX_TABLE_ROWS) return false;
    data_.insertRow(row);
    ++endRow;
    return true;
}

void TableFile::deleteRow(std::int32_t row) {
    clampCounters();
    if (row < 0 || row >= endRow) return;
    data_.deleteRow(row);
    --endRow;
    if (firstRow > endRow) firstRow = endRow;
}

namespace {

void tell(const std::string& message) {
    kyt::ui().statusMessage(message);
}

// For what the user must not miss and the status line cannot hold (a save
// that fails as the program ends, when the editor is gone; a table file put
// aside): on a terminal the message stands in a box until a key is hit.
// The message names files and the rescue folder: their control characters
// are shown visibly, in a box as in a stream.
void tellAndWait(const std::string& raw) {
    const std::string message = visibleText(raw);
    kyt::Ui& u = kyt::ui();
    if (!u.screenMode()) {
        tell(message);
        return;
    }
    constexpr std::size_t TEXT_WIDTH = kyt::SCREEN_COLS - 6;
    std::vector<std::string> lines;
    std::string_view rest = message;
    while (rest.size() > TEXT_WIDTH) {
        std::size_t cut = rest.rfind(' ', TEXT_WIDTH);
        if (cut == std::string_view::npos || cut == 0) cut = TEXT_WIDTH;
        lines.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(rest[cut] == ' ' ? cut + 1 : cut);
    }
    lines.emplace_back(rest);
    lines.emplace_back("");
    lines.emplace_back("Hit a key to continue");
    std::size_t width = 0;
    for (const std::string& line : lines) width = std::max(width, line.size());
    TextWindow box;
    box.open(static_cast<std::int16_t>(lines.size() + 2), static_cast<std::int16_t>(width + 4), 8,
             static_cast<std::int16_t>((kyt::SCREEN_COLS - static_cast<int>(width) - 4) / 2));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        box.setLine(lines[i].c_str(), static_cast<std::int16_t>(i));
    }
    box.show();
    box.input(1);
}

// Replaces the table file, as a step of the job's history; while the table
// is ours, temporary files of earlier saves of it that were killed half-way
// are removed first.
bool replaceTableFile(const FileLock& lock, const std::string& name, std::string_view bytes,
                      std::string& error) {
    if (lock.held()) kyt::removeSaveLeftovers(name);
    return saveTableFile(name, bytes, error);
}

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

}  // namespace

// A file that exists but does not give the table is moved aside at once, so
// that no later save replaces it; when even that fails, the saves leave it.
// The notice is too long for the status line and must not be missed (the
// table starts empty), so on a terminal it waits in a box for a key.
void TableFile::putAside(const std::string& name, const std::string& problem) {
    std::string aside, error;
    if (kyt::moveAside(name, aside, error)) {
        tellAndWait("Table file " + quoted(name) + " " + problem + ": kept as " + quoted(aside) +
                    ", the table starts empty");
        return;
    }
    keptUnread_ = name;
    tellAndWait("Table file " + quoted(name) + " " + problem + " and cannot be renamed (" + error +
                "): it is left as it is and will not be saved over");
}

LockOutcome TableFile::lockTable(const std::string& name) {
    if (lock_.held()) return LockOutcome::Held;
    return lock_.lockBeside(tableLockPath(name));
}

std::string TableFile::lockProblem(const std::string& name) const {
    return "cannot be locked: " + quoted(tableLockPath(name)) + " " + lock_.problem();
}

int TableFile::load() {
    data_.clearRows();
    firstRow = endRow = curRow = 0;
    keptUnread_.clear();
    notOpened_ = false;
    const std::string name = fileName();
    lock_.release();
    // A table that cannot be locked is not opened at all: edited unlocked,
    // another program's save of it could silently win over this one's.
    if (const LockOutcome locked = lockTable(name); locked != LockOutcome::Held) {
        notOpened_ = true;
        tellAndWait(
            "Table " + quoted(name) + " " +
            (locked == LockOutcome::Busy ? "is open in another program" : lockProblem(name)));
        return TABLE_NOT_OPENED;
    }
    TableLoad loaded = loadTableFile(name, storage_, data_.typeCodes());
    switch (loaded.status) {
        case TableLoadStatus::Missing:
            return 0;
        case TableLoadStatus::Unreadable:
            // Another user's file is theirs: neither put aside nor saved over.
            if (loaded.error == EACCES || loaded.error == EPERM) {
                notOpened_ = true;
                lock_.release();
                tellAndWait("Table file " + quoted(name) + " cannot be read (" + loaded.reason +
                            ")");
                return TABLE_NOT_OPENED;
            }
            putAside(name, "cannot be read (" + loaded.reason + ")");
            return -1;
        case TableLoadStatus::Damaged:
            putAside(name, "is damaged (" + loaded.reason + ")");
            return -1;
        case TableLoadStatus::Loaded:
            break;
    }
    endRow = static_cast<std::int32_t>(loaded.rows.size());
    data_.replaceRows(std::move(loaded.rows));
    return 0;
}

int TableFile::save() {
    clampCounters();
    const std::string name = fileName();
    const Range r = clamped();
    const std::string bytes = encodeTable(storage_, data_.typeCodes(), data_.rows(r.first, r.end));
    std::string why;
    if (notOpened_) return -1;  // nothing was loaded, nothing is written
    saveError_.clear();
    rescuedIn_.clear();
    if (!keptUnread_.empty() && keptUnread_ == name) {
        saveError_ = "it holds a table that could not be read";
        why = "Table not saved: " + quoted(name) + " holds a table that could not be read";
    } else if (const LockOutcome locked = lockTable(name); locked != LockOutcome::Held) {
        const std::string problem =
            locked == LockOutcome::Busy ? "is open in another program" : lockProblem(name);
        saveError_ = "it " + problem;
        why = "Table not saved: " + quoted(name) + " " + problem;
    } else if (std::string error; !replaceTableFile(lock_, name, bytes, error)) {
        saveError_ = error;
        why = "Table not saved to " + quoted(name) + " (" + error + ")";
    } else {
        lock_.release();
        return 0;
    }
    lock_.release();
    // The rows typed must not be lost with the save: they go to a file of
    // their own, and the user is told where.
    rescuedIn_ = kyt::rescueFile(name, bytes);
    if (!rescuedIn_.empty()) why += "; its rows are kept in " + quoted(rescuedIn_);
    tellAndWait(why);
    return -1;
}
