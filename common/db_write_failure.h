// What the user is told when rewritten records could not be written back to
// the point database: the system's reason, and that the undo journal can
// take back whatever did reach the file.
#pragma once

// The box of skew_sections' commands (six lines, width 40, at row 19),
// waiting in a field.
void showDbWriteFailureBox(int error);

// The console notice of snap_chainages' commands, then one key.
void dbWriteFailureNotice(int error);
