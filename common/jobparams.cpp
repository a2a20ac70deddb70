// The programs' reading of the job parameter file: the record, or the
// program's notice and its end.
#include "common/jobparams.h"

#include "common/program_end.h"
#include "common/prompts.h"

JobParams readJobParams(JobParamsUser user) {
    JobParams params;
    JobParamsStatus status = loadJobParams(JOB_PARAMS_FILE, params);
    if (user == JobParamsUser::SkewSections) {
        // This program never looked at the read's result: only a missing
        // file stops it.
        if (status == JobParamsStatus::OpenFailed) {
            consoleNotice("\n\a Parameter file doesn't exist");
            endProgram();
        }
        return params;
    }
    if (status == JobParamsStatus::OpenFailed) {
        consoleNotice("\x1b[2J\n\tUnable to open 'kyprm.dat'");
        endProgram();
    }
    if (status == JobParamsStatus::ReadFailed) {
        consoleNotice("\x1b[2J\n\tUnable to read 'kyprm.h'");
        endProgram();
    }
    return params;
}
