// The one end routine of each program. Every way out after the road
// prompt (leaving the editor, a failure inside a command) goes through it,
// so the table being edited is always saved first.
#pragma once

// The program registers its routine once the table is loaded: it saves the
// table and exits with the program's status. It must not return.
using EndRoutine = void (*)();
void setEndRoutine(EndRoutine routine);

// Runs the registered routine; without one, exits with status 0.
[[noreturn]] void endProgram();
