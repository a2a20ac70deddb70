// The program's one end routine, kept here so that code deep inside a
// command can end the program the same way the main routine does.
#pragma once

// The program registers its routine once the table is loaded: it saves the
// table and ends through exitProgram with the program's status. It must not
// return. It is also what a request to end from outside runs (a
// termination signal, a terminal that is gone) once the key wait or the
// running command has noticed it.
using EndRoutine = void (*)();
void setEndRoutine(EndRoutine routine);

// Runs the registered routine; without one, exits with status 0.
[[noreturn]] void endProgram();

// The last step of every end: exits with `status`, or, when the end was
// asked for from outside, ends as that signal would (the shell sees 129 for
// a hangup, 143 for SIGTERM).
[[noreturn]] void exitProgram(int status);
