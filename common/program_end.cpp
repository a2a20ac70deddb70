// The program's one end routine, kept here so that code deep inside a
// command can end the program the same way the main routine does.
#include "common/program_end.h"

#include <cstdlib>

namespace {
EndRoutine endRoutine = nullptr;
}

void setEndRoutine(EndRoutine routine) {
    endRoutine = routine;
}

void endProgram() {
    if (endRoutine != nullptr) endRoutine();
    // A routine must not return; if one does, the program still ends.
    std::exit(0);
}
