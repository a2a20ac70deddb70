// snap_chainages: snaps the chainages of a road's surveyed points onto the
// chainages of a table, and moves the points that lie in no band to another
// road.
#include "kytables/process_start.h"
#include "snap/snap_help.h"
#include "snap/snap_program.h"

int main(int argc, char** argv) {
    if (const auto status = answerCommandLine(argc, argv, SNAP_CHAINAGES_HELP)) return *status;
    kyt::prepareProcess();
    runSnapProgram();
}
