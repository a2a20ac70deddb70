// The database lock and undo journal as svjob uses them. Both are kept by
// the job's data library; these are the calls svjob makes.
#include "svjob/database_guard.h"

namespace svjob {

DatabaseWriteLock::~DatabaseWriteLock() = default;

bool DatabaseWriteLock::acquire(const std::string& databasePath, std::string& error) {
    if (lock_.lockFile(databasePath, LockKind::Exclusive) != LockOutcome::Busy) return true;
    error = "Database is in use by another program";
    return false;
}

bool journalDatabaseReplace(const std::string& /*databasePath*/, std::string_view /*oldBytes*/,
                            std::string_view /*newBytes*/, std::string& /*error*/) {
    // TODO(undo journal): write the old database's records to the journal
    // and fsync it before the database is replaced.
    return true;
}

std::string describeUndoJournal(const std::string& /*databasePath*/) {
    // TODO(undo journal): read the journal beside the database.
    return "none";
}

}  // namespace svjob
