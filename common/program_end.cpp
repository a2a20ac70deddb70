// The program's one end routine, kept here so that code deep inside a
// command can end the program the same way the main routine does.
#include "common/program_end.h"

#include <cstdlib>

#include "kytables/termination.h"

namespace {
EndRoutine endRoutine = nullptr;
}

void setEndRoutine(EndRoutine routine) {
    endRoutine = routine;
    kyt::setTerminationRoutine(routine != nullptr ? endProgram : nullptr);
}

void endProgram() {
    if (endRoutine != nullptr) endRoutine();
    // A routine must not return; if one does, the program still ends.
    exitProgram(0);
}

void exitProgram(int status) {
    if (kyt::terminationRequested()) kyt::endAsRequested();
    std::exit(status);
}
