// The point database's lock for the length of one command, and the box a
// command shows when another program holds it.
#pragma once

#include "jobdata/file_lock.h"
#include "jobdata/jobparams.h"

// Takes the lock on the job's database in `lock`: shared for a command that
// only reads it, exclusive for one that rewrites it. When another program
// holds it, shows "Database is in use by another program" in a box until a
// key is hit and gives false: the command then returns having written
// nothing. So it does, with a box naming the database and the reason, when
// the database is there but no lock can be had on it. A database that
// cannot be opened (missing, no regular file) gives true; the command's own
// open then says what is wrong with it.
bool lockDatabaseForCommand(const JobParams& params, LockKind kind, FileLock& lock);
