// What protects the job's point database while svjob writes it: the lock
// that keeps the programs' commands out meanwhile, and the undo journal of
// a replaced database. Each subcommand that writes the database takes the
// lock first and journals before it replaces anything.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "jobdata/database_replace.h"
#include "jobdata/file_lock.h"
#include "svjob/job_folder.h"

namespace svjob {

inline constexpr const char* DATABASE_IN_USE = "Database is in use by another program";

// Held while svjob uses the database at `databasePath`; released when the
// object goes away. An exclusive lock is taken to write it, which keeps the
// programs' commands out meanwhile; a shared one to read it, so that svjob
// never reads a database a command is half-way through rewriting, while
// other readers may share it.
class DatabaseLock {
public:
    explicit DatabaseLock(LockKind kind) : kind_(kind) {}
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    // False when the database is in use by another program in a way this
    // lock does not share, or when it is there but no lock can be had on it
    // (problem() says which). A database that is no regular file holds no
    // lock: there is nothing for a command of the programs to use
    // meanwhile, and a read says what is wrong with it. Nor does a shared
    // lock on one that does not exist; an exclusive one holds the lock file
    // beside it (lockFileBeside), so that one program at a time makes it.
    bool acquire(const std::string& databasePath);
    // The same, telling "PATH: PROBLEM" and `consequence` on standard error
    // when it gives false.
    bool acquireTold(Streams& streams, const std::string& databasePath,
                     const std::string& consequence = "");
    bool held() const { return lock_.held(); }
    // After acquire gave false: DATABASE_IN_USE, or "Database cannot be
    // locked (REASON)".
    const std::string& problem() const { return problem_; }

private:
    LockKind kind_;
    FileLock lock_;
    std::string problem_;
};

// Reads the database at `path` under a shared DatabaseLock held while it reads;
// false, told on standard error, when it is being written or cannot be read.
bool readDatabaseTold(Streams& streams, const std::string& path, std::string& bytes);

// Replaces the database at `path` by one with `newBytes` for
// import-points, as a step of the job's history, so that `svjob undo` puts
// the old database back.
// `forced`: the command replaces a database (import-points --force).
Replacement replaceDatabaseUndoably(const std::string& path, std::string_view newBytes, bool forced,
                                    std::string& error);

// The newest step of the job's history, for `svjob info`: which command,
// when, how many records; "none" when there is none, or why it cannot be
// used.
std::string describeUndoJournal(const std::string& databasePath);

// A step's time for people: "2026-12-20 13:40:05 UTC".
std::string stepTime(std::int64_t seconds);
// The database's file name without its folder, as the history names it.
std::string databaseFileName(const std::string& databasePath);

}  // namespace svjob
