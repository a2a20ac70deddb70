// The database lock and undo journal as svjob uses them. Both are kept by
// the job's data library; these are the calls svjob makes.
#include "svjob/database_guard.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include "jobdata/database_replace.h"
#include "jobdata/file_system.h"
#include "jobdata/history_undo.h"
#include "jobdata/table_format_disk.h"

namespace svjob {

namespace {

constexpr const char* IMPORT_UNDO_COMMAND = "svjob import-points --force";
// A database made and removed again this often while its lock is taken is
// taken for one in use.
constexpr int MAX_MAKING_ATTEMPTS = 8;

}  // namespace

std::string stepTime(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char text[64];
    if (gmtime_r(&time, &utc) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc) == 0) {
        return std::to_string(seconds) + " s";
    }
    return text;
}

std::string databaseFileName(const std::string& databasePath) {
    const std::size_t slash = databasePath.rfind('/');
    return slash == std::string::npos ? databasePath : databasePath.substr(slash + 1);
}

DatabaseLock::~DatabaseLock() = default;

bool DatabaseLock::acquire(const std::string& databasePath) {
    problem_.clear();
    for (int attempt = 0; attempt < MAX_MAKING_ATTEMPTS; ++attempt) {
        switch (lock_.lockFile(databasePath, kind_)) {
            case LockOutcome::Held:
                // Under the lock no import runs: the temporary files of one
                // that was killed can go.
                kyt::removeSaveLeftovers(databasePath);
                return true;
            case LockOutcome::Unavailable:
                // No file to lock: a read says what is wrong with it.
                if (kind_ == LockKind::Shared || lock_.error() != ENOENT) return true;
                break;
            case LockOutcome::Busy:
                problem_ = DATABASE_IN_USE;
                return false;
            case LockOutcome::Refused:
                // Unlocked, svjob could read or replace it half-way through
                // a command.
                problem_ = "Database " + lock_.problem();
                return false;
        }
        // A database not made yet is made by one program at a time, or two
        // imports would each make one and the history keep both: the lock
        // file beside it is that program's until the database has its name.
        const std::string making = lockFileBeside(databasePath);
        switch (lock_.lockBeside(making)) {
            case LockOutcome::Held:
                break;
            case LockOutcome::Busy:
                problem_ = DATABASE_IN_USE;
                return false;
            case LockOutcome::Unavailable:
            case LockOutcome::Refused:
                problem_ = "Database cannot be locked: " + making + " " + lock_.problem();
                return false;
        }
        FileInfo info;
        const int looked = fileSystem().stat(databasePath, info).error;
        if (looked == ENOENT) {
            kyt::removeSaveLeftovers(databasePath);
            return true;
        }
        if (looked != 0) {
            lock_.release();
            problem_ = "Database cannot be locked (" + errorText(looked) + ")";
            return false;
        }
        // Made by the program that held it before: the database's own lock.
        lock_.release();
    }
    problem_ = DATABASE_IN_USE;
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
    // The lock object lives until the function returns, so it covers the whole read. When the lock
    // is refused the read is skipped, and just one message is told.
    return lock.acquireTold(streams, path) && readFileTold(streams, path, bytes);
}

Replacement replaceDatabaseUndoably(const std::string& path, std::string_view newBytes, bool forced,
                                    std::string& error) {
    return replaceFileAsStep(path, newBytes, forced ? IMPORT_UNDO_COMMAND : "svjob import-points",
                             error);
}

std::string describeUndoJournal(const std::string& databasePath) {
    const std::vector<HistoryEntry> entries = readHistoryTop(databasePath);
    if (entries.empty()) return "none";
    const HistoryEntry& newest = entries.back();
    const std::string name = "step " + std::to_string(newest.number) + ": ";
    switch (newest.status) {
        case StepLoad::Loaded:
        case StepLoad::Incomplete:
            break;
        case StepLoad::Damaged:
            return name + "damaged: " + newest.reason;
        default:
            return name + "cannot be used: " + newest.reason;
    }
    const DecodedStep& step = newest.step;
    std::string text = name + step.header.command + ", " + stepTime(step.header.time) + ", ";
    if (step.header.kind == StepKind::Records) {
        const std::size_t records = newest.records;
        text += std::to_string(records) + (records == 1 ? " record" : " records");
    } else {
        text += step.header.file + " replaced";
    }
    if (step.state == StepState::Undone) text += ", taken back";
    // What a command killed while it wrote its step left: never applied.
    if (step.tornBytes > 0) text += ", " + std::to_string(step.tornBytes) + " bytes cut off";
    return text;
}

}  // namespace svjob
