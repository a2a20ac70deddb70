// extra_chainages: edits and stores a road's table of extra chainage ranges.
#include "extra/extra_program.h"
#include "kytables/process_start.h"

int main() {
    kyt::prepareProcess();
    runExtraChainages();
}
