// The point database's lock for one command (see database_lock.h).
#include "common/database_lock.h"

#include <string>

#include "common/prompts.h"
#include "jobdata/visible_text.h"

bool lockDatabaseForCommand(const JobParams& params, LockKind kind, FileLock& lock) {
    const std::string path = jobFilePath(params, "db");
    switch (lock.lockFile(path, kind)) {
        case LockOutcome::Held:
        case LockOutcome::Unavailable:
            return true;
        case LockOutcome::Busy:
            showMessage(4, 42, 20, 5,
                        {"Database is in use by another program", "Hit a key to continue"},
                        WAIT_FIELD);
            return false;
        case LockOutcome::Refused:
            break;
    }
    // Unlocked, a command could rewrite records another one is rewriting.
    const std::string file = "Database " + visibleText(path);
    showMessage(5, 60, 19, 5, {file.c_str(), lock.problem().c_str(), "Hit a key to continue"},
                WAIT_FIELD);
    return false;
}
