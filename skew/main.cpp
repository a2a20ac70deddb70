// skew_sections: the table of skew cross-sections of one road, and the
// commands that place the job's points on them.
#include "kytables/process_start.h"
#include "skew/skew_program.h"

int main() {
    kyt::prepareProcess();
    runSkewSections();
}
