// A request from outside to end the program: a signal whose default action
// ends the process without a fault (HUP, INT, TERM, USR1, USR2, ALRM,
// VTALRM, PROF, XCPU, PWR), or a terminal that is gone. The signal handler
// only notes the request and wakes the key wait; the main flow then runs the
// program's end routine (which saves the table) and ends as the signal
// would have ended it. A running command asks terminationRequested() between
// records and stops there.
//
// Broken pipes and the file size limit end nothing: SIGPIPE and SIGXFSZ are
// ignored, so the write fails (EPIPE, EFBIG) and its caller handles that.
#pragma once

namespace kyt {

// Installs the handlers (once; later calls do nothing). A signal that was
// ignored when the program started stays ignored, as nohup and shells
// expect.
void installTerminationHandlers();

// True once an end was asked for; a plain flag read, cheap per record.
bool terminationRequested();
// The signal that asked (SIGHUP for a terminal that is gone); 0 for none.
int terminationSignal();
// Notes a request (the first one is kept) and wakes the key wait;
// async-signal-safe.
void requestTermination(int sig);

// What the key wait runs when it finds a request: the program's end
// routine, which must not return. Without one the program ends at once.
using TerminationRoutine = void (*)();
void setTerminationRoutine(TerminationRoutine routine);
[[noreturn]] void runTerminationRoutine();
// True once the program has its routine (its table is loaded), and while
// the routine runs.
bool hasEndRoutine();
bool endRoutineRunning();
// The normal end, when the user leaves the editor or where the editor
// cannot be reached (a terminal too small for the picture): the same
// routine, which saves the table and ends with the program's own status;
// without one the program ends with status 0, as Esc at its first prompt
// does.
[[noreturn]] void leaveProgram();

// Puts the terminal back and ends as the requested signal would: killed by
// it, so that a shell sees 128 + its number. When that signal was ignored at
// start (a terminal gone under nohup) the exit status is 128 + its number.
[[noreturn]] void endAsRequested();

}  // namespace kyt
