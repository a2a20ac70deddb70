// extra_chainages: edits and stores a road's table of extra chainage ranges.
#include "extra/extra_program.h"

int main() {
    runExtraChainages();
}
