// The programs' reading of the job parameter file: the record, or the
// program's notice and its end.
#include "common/jobparams.h"

#include "common/end_report.h"
#include "common/program_end.h"
#include "common/prompts.h"

namespace {

// The program's notice, then its end with the reason on standard error.
[[noreturn]] void noticeAndEnd(const char* notice, bool readFailed, int error) {
    consoleNotice(notice);
    setEndCause(jobParamsCause(readFailed, error));
    endProgram();
}

}  // namespace

JobParams readJobParams(const JobParamsNotices& notices) {
    JobParams params;
    int error = 0;
    const JobParamsStatus status = loadJobParams(JOB_PARAMS_FILE, params, &error);
    if (status == JobParamsStatus::OpenFailed) noticeAndEnd(notices.cannotOpen, false, error);
    if (status == JobParamsStatus::ReadFailed && notices.cannotRead != nullptr) {
        noticeAndEnd(notices.cannotRead, true, error);
    }
    return params;
}
