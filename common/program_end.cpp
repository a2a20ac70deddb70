// The program's one end routine, kept here so that code deep inside a
// command can end the program the same way the main routine does.
#include "common/program_end.h"

#include <cstdlib>

#include "kytables/termination.h"

void setEndRoutine(EndRoutine routine) {
    kyt::setTerminationRoutine(routine);
}

void endProgram() {
    kyt::leaveProgram();
}

void exitProgram(int status) {
    if (kyt::terminationRequested()) kyt::endAsRequested();
    std::exit(status);
}
