// The database lock and undo journal as svjob uses them. Both are kept by
// the job's data library; these are the calls svjob makes.
#include "svjob/database_guard.h"

#include <cstdint>
#include <ctime>
#include <set>

#include "jobdata/database_replace.h"
#include "jobdata/undo_journal.h"

namespace svjob {

namespace {

constexpr const char* IMPORT_UNDO_COMMAND = "svjob import-points --force";

// A journal's time for people: "2026-12-20 13:40:05 UTC".
std::string journalTime(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[64];
    if (gmtime_r(&time, &utc) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc) == 0) {
        return std::to_string(seconds) + " s";
    }
    return text;
}

}  // namespace

DatabaseLock::~DatabaseLock() = default;

bool DatabaseLock::acquire(const std::string& databasePath) {
    problem_.clear();
    switch (lock_.lockFile(databasePath, kind_)) {
        case LockOutcome::Held:
        case LockOutcome::Unavailable:
            return true;
        case LockOutcome::Busy:
            problem_ = DATABASE_IN_USE;
            return false;
        case LockOutcome::Refused:
            break;
    }
    // Unlocked, svjob could read or replace it half-way through a command.
    problem_ = "Database " + lock_.problem();
    return false;
}

bool DatabaseLock::acquireTold(Streams& streams, const std::string& databasePath,
                               const std::string& consequence) {
    if (acquire(databasePath)) return true;
    tell(streams, databasePath + ": " + problem_ + consequence);
    return false;
}

bool readDatabaseTold(Streams& streams, const std::string& path, std::string& bytes) {
    DatabaseLock lock(LockKind::Shared);
    return lock.acquireTold(streams, path) && readFileTold(streams, path, bytes);
}

bool replaceDatabaseUndoably(const std::string& path, std::string_view oldBytes,
                             std::string_view newBytes, std::string& error) {
    return replaceDatabaseKeepingUndo(path, oldBytes, newBytes, IMPORT_UNDO_COMMAND, error);
}

std::string describeUndoJournal(const std::string& databasePath) {
    const JournalRead read = readUndoJournal(databasePath);
    const std::string name = undoJournalPath(databasePath) + ": ";
    switch (read.status) {
        case JournalLoad::Missing:
            return "none";
        case JournalLoad::Unreadable:
            return name + "cannot be read: " + read.reason;
        case JournalLoad::Damaged:
            return name + "damaged: " + read.reason;
        case JournalLoad::Loaded:
            break;
    }
    const DecodedJournal& journal = read.journal;
    std::set<std::uint64_t> records;
    for (const BeforeImage& image : journal.images) records.insert(image.offset);
    std::string text = name + journal.header.command + ", " + journalTime(journal.header.time) +
                       ", " + std::to_string(records.size()) +
                       (records.size() == 1 ? " record" : " records");
    // What a command killed while it wrote its journal left: never applied.
    if (journal.tornBytes > 0) text += ", " + std::to_string(journal.tornBytes) + " bytes cut off";
    return text;
}

}  // namespace svjob
