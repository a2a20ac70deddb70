// What protects the job's point database while svjob writes it: the lock
// that keeps the programs' commands out meanwhile, and the undo journal of
// a replaced database. Each subcommand that writes the database takes the
// lock first and journals before it replaces anything.
#pragma once

#include <string>
#include <string_view>

#include "jobdata/file_lock.h"

namespace svjob {

// Held while svjob writes the database at `databasePath`; released when
// the object goes away.
class DatabaseWriteLock {
public:
    DatabaseWriteLock() = default;
    ~DatabaseWriteLock();
    DatabaseWriteLock(const DatabaseWriteLock&) = delete;
    DatabaseWriteLock& operator=(const DatabaseWriteLock&) = delete;

    // False, with the reason, when the database is in use by another
    // program. A database that does not exist yet holds no lock: there is
    // nothing for a command of the programs to read meanwhile.
    bool acquire(const std::string& databasePath, std::string& error);
    bool held() const { return lock_.held(); }

private:
    FileLock lock_;
};

// Replaces the database at `path`, whose bytes are `oldBytes`, by one with
// `newBytes` for import-points --force, keeping the undo journal first, so
// that `svjob undo` puts the old database back. False, with the reason, when
// the database is still the old one.
bool replaceDatabaseUndoably(const std::string& path, std::string_view oldBytes,
                             std::string_view newBytes, std::string& error);

// The undo journal beside the database, for `svjob info`: which command,
// when, how many records; "none" when there is none, or why it cannot be
// used.
std::string describeUndoJournal(const std::string& databasePath);

}  // namespace svjob
