// The job parameter file: reading the raw record, its text fields and the
// paths of the job's files.
#include "common/jobparams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/program_end.h"
#include "common/prompts.h"

namespace {

constexpr int DRIVE_AT = 24, DRIVE_WIDTH = 3;
constexpr int DIR_AT = 27, DIR_WIDTH = 30;
constexpr int EXT_AT = 57, EXT_WIDTH = 4;

// The text of a field up to its NUL, never past its width.
std::string fieldText(const unsigned char* bytes, int at, int width) {
    const char* start = reinterpret_cast<const char*>(bytes + at);
    return std::string(start, strnlen(start, static_cast<std::size_t>(width)));
}

}  // namespace

std::string JobParams::drive() const {
    return fieldText(bytes, DRIVE_AT, DRIVE_WIDTH);
}
std::string JobParams::dir() const {
    return fieldText(bytes, DIR_AT, DIR_WIDTH);
}
std::string JobParams::ext() const {
    return fieldText(bytes, EXT_AT, EXT_WIDTH);
}

JobParamsStatus loadJobParams(const char* path, JobParams& params) {
    std::memset(params.bytes, 0, sizeof params.bytes);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return JobParamsStatus::OpenFailed;
    JobParamsStatus status = JobParamsStatus::Ok;
    std::size_t got = 0;
    while (got < sizeof params.bytes) {
        ssize_t n = ::read(fd, params.bytes + got, sizeof params.bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            status = JobParamsStatus::ReadFailed;
            break;
        }
        if (n == 0) break;  // a short file: the rest stays zero
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return status;
}

JobParams readJobParams(JobParamsUser user) {
    JobParams params;
    JobParamsStatus status = loadJobParams("kyprm.dat", params);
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

std::string jobFilePath(const JobParams& params, const char* stem) {
    return params.drive() + params.dir() + stem + "." + params.ext();
}
