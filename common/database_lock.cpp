// The point database's lock for one command (see database_lock.h).
#include "common/database_lock.h"

#include "common/prompts.h"

bool lockDatabaseForCommand(const JobParams& params, LockKind kind, FileLock& lock) {
    if (lock.lockFile(jobFilePath(params, "db"), kind) != LockOutcome::Busy) return true;
    showMessage(4, 42, 20, 5, {"Database is in use by another program", "Hit a key to continue"},
                WAIT_FIELD);
    return false;
}
