// extra_chainages: edits and stores a road's table of extra chainage ranges.
#include "extra/extra_help.h"
#include "extra/extra_program.h"
#include "kytables/process_start.h"

int main(int argc, char** argv) {
    if (const auto status = answerCommandLine(argc, argv, EXTRA_CHAINAGES_HELP)) return *status;
    kyt::prepareProcess();
    runExtraChainages();
}
