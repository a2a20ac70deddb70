// Stopping a command that walks the point database: on a terminal, Esc or
// Ctrl-C typed while it runs stops it between two records, as a request
// to end the program does (termination.h); what it wrote stays written.
// In stream mode the keys are a script and nothing is read meanwhile.
#pragma once

namespace kyt {

// The walk's stop check (PointWalk's StopCheck): true when the program is
// to end, or when the user typed Esc or Ctrl-C since the command began
// (Ui::beginCommand). Cheap enough to ask before every record: the input
// is looked at only every few milliseconds.
bool commandStopRequested();

// True when the command stopped for the user's key and the program goes
// on (no request to end came): its summary says so.
bool commandStoppedByUser();

// A pause before every record's stop check, or none (nullptr, the
// default). Only a program built to meet a long command still running (the
// slow disk of the terminal tests) sets one; the suite's programs never do.
using RecordPause = void (*)();
void setRecordPause(RecordPause pause);

}  // namespace kyt
