// The programs' reading of the job parameter file: the record, or the
// program's notice and its end.
#include "common/jobparams.h"

#include "common/program_end.h"
#include "common/prompts.h"

namespace {

[[noreturn]] void noticeAndEnd(const char* notice) {
    consoleNotice(notice);
    endProgram();
}

}  // namespace

JobParams readJobParams(const JobParamsNotices& notices) {
    JobParams params;
    const JobParamsStatus status = loadJobParams(JOB_PARAMS_FILE, params);
    if (status == JobParamsStatus::OpenFailed) noticeAndEnd(notices.cannotOpen);
    if (status == JobParamsStatus::ReadFailed && notices.cannotRead != nullptr) {
        noticeAndEnd(notices.cannotRead);
    }
    return params;
}
