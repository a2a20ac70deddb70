// skew_sections: the table of skew cross-sections of one road, and the
// commands that place the job's points on them.
#include "kytables/process_start.h"
#include "skew/skew_help.h"
#include "skew/skew_program.h"

int main(int argc, char** argv) {
    if (const auto status = answerCommandLine(argc, argv, SKEW_SECTIONS_HELP)) return *status;
    kyt::prepareProcess();
    runSkewSections();
}
