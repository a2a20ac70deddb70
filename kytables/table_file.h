// TableFile: the rows of one table and the file they are stored in.
//
// Rows run from firstRow to just below endRow. The programs read and assign
// the public counters directly, so every use checks them first: a value
// outside 0..MAX_TABLE_ROWS never reads or writes outside the rows.
// Storage is kept past endRow: when endRow is lowered, the rows above keep
// their values until they are written again (a program that rebuilds its
// table row by row finds the old cells it does not write).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "jobdata/file_lock.h"
#include "jobdata/table_data.h"
#include "jobdata/table_format_types.h"
#include "jobdata/table_store.h"

// What load gives when the table was not opened at all: another program has
// it open, or the user may not read its file. The user was told; the
// program must end without saving, having written nothing.
constexpr int TABLE_NOT_OPENED = -2;

class TableFile {
public:
    // "ascii" or "binary"; anything else means the default, "ascii".
    void setStorage(const char* kind);
    void setColumnType(int code, std::int16_t col);
    // The file name is the number formatted by the pattern ("lsext%03d").
    void setNamePattern(const char* pattern);
    void setNumber(int number);

    // First locks the table (its lock file NAME.lock) until the save:
    // when another program holds it, or no lock can be had (the lock file
    // cannot be made or opened, is a link or no regular file), the user is
    // told and load gives TABLE_NOT_OPENED, as it does for a file the user
    // may not read.
    // A missing file gives an empty table. A damaged file (wrong kind or
    // columns, truncated, bad checksum, a value that does not parse) gives an
    // empty table, is renamed to NAME.bad at once (NAME.bad.1, .2, ... when
    // that exists) and the user is told. A file that exists but cannot be
    // read for another reason (a FIFO, a read error) is put aside the same
    // way, so that no save replaces it; one that cannot even be renamed is
    // left where it is and save refuses to replace it. 0 when the rows were
    // read or the file is missing, else -1 or TABLE_NOT_OPENED.
    // Afterwards firstRow and curRow are 0 and endRow the rows read.
    int load();
    // Writes the rows firstRow..endRow-1 to a new file beside the table,
    // flushes it to disk and renames it over the name (see replaceFile);
    // temporary files of earlier saves that were killed are removed first.
    // 0 on success, -1 on failure (the old file is then left as it was, the
    // rows kept in a rescue file, the user told). A table another program
    // holds, or one load did not open, is never written. The lock is let go
    // and its lock file removed.
    int save();
    // After a save that failed: why (the system's error, or that the file
    // holds a table that could not be read) and where the rows were kept
    // instead (empty when nowhere). Both empty after a save that wrote it.
    const std::string& saveError() const { return saveError_; }
    const std::string& rescuedIn() const { return rescuedIn_; }

    std::int32_t firstRow = 0;
    std::int32_t endRow = 0;
    std::int32_t curRow = 0;

    // endRow minus firstRow, 16-bit.
    std::int16_t rowCount() const;
    // The stored value (a double or a std::uint16_t by the column's type).
    // Out of range columns or rows give a pointer to a zero value.
    const void* cell(std::int16_t col, std::int16_t row) const;
    // Copies the value in; a row at or past endRow is created (endRow moves
    // up to row + 1). Refused (false) outside 0..MAX_TABLE_ROWS-1.
    bool setCell(const void* value, std::int16_t col, std::int16_t row);

    // Library side (the editor).
    // The number formatted by the pattern; a pattern that is not one integer
    // conversion in literal text gives the text and the number instead (see
    // table_format_name.h).
    std::string fileName() const;
    int columnCount() const { return data_.columnCount(); }
    int columnType(int col) const;
    double cellAsDouble(int col, int row) const;  // either type, widened
    // Inserts an empty row (all cells 0) before `row` (at most endRow);
    // false when the table is full. A new row typed below the last one is
    // made this way, so it never shows cells kept past endRow.
    bool insertRow(std::int32_t row);
    void deleteRow(std::int32_t row);
    // The counters brought back into range (firstRow 0..endRow, endRow
    // 0..MAX_TABLE_ROWS), as every operation does before it uses them.
    void clampCounters();

    // The types and stored cells, with typed access.
    const TableData& data() const { return data_; }
    // Every stored row replaced (the editor's undo puts rows back).
    void replaceStoredRows(std::vector<kyt::TableRow> rows) { data_.replaceRows(std::move(rows)); }

private:
    TableStorage storage_ = TableStorage::Ascii;
    std::string pattern_ = "%d";
    int number_ = 0;
    // The column types and the stored rows, possibly more than endRow (see
    // above).
    TableData data_;

    struct Range {
        std::int32_t first, end;
    };
    // The counters as every use sees them, without changing them.
    Range clamped() const;

    // A file that load could neither read nor rename: saves leave it alone.
    std::string keptUnread_;
    std::string saveError_, rescuedIn_;
    // The table's lock, held from load to save.
    FileLock lock_;
    bool notOpened_ = false;
    // Takes the lock unless it is held: Held, Busy when another program has
    // it, or why no lock can be had (see FileLock).
    LockOutcome lockTable(const std::string& name);
    // "cannot be locked: 'NAME.lock' REASON" after a lock that could not be had.
    std::string lockProblem(const std::string& name) const;
    void putAside(const std::string& name, const std::string& problem);
};
