// What the user is told when changed records could not be written back to
// the point database: the system's reason (or that the database is shorter
// than the command read it), and whether undo can take back what did reach
// the file or nothing was written.
#pragma once

#include "jobdata/pointdb.h"

// The box of skew_sections' commands (six lines, width 40, at row 19),
// waiting in a field.
void showDbWriteFailureBox(const WriteBackFailure& failure);

// The console notice of snap_chainages' commands, then one key.
void dbWriteFailureNotice(const WriteBackFailure& failure);
