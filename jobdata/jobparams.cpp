// The job parameter file: reading the raw record, its text fields and the
// paths of the job's files.
#include "jobdata/jobparams.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "jobdata/file_system.h"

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

JobParamsStatus loadJobParams(const char* path, JobParams& params, int* error) {
    FileSystem& fs = fileSystem();
    std::memset(params.bytes, 0, sizeof params.bytes);
    // Without blocking, and no FIFO or device: neither may hang the program
    // or be read as the job's record. A folder opens and fails its read.
    const FsResult opened = fs.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (!opened.ok()) {
        if (error != nullptr) *error = opened.error;
        return JobParamsStatus::OpenFailed;
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    const FsResult checked = fs.fstat(fd, info);
    if (!checked.ok() || (!info.regular && !info.directory)) {
        if (error != nullptr) *error = checked.ok() ? EINVAL : checked.error;
        fs.close(fd);
        return JobParamsStatus::OpenFailed;
    }
    JobParamsStatus status = JobParamsStatus::Ok;
    std::size_t got = 0;
    while (got < sizeof params.bytes) {
        const FsResult n = fs.read(fd, params.bytes + got, sizeof params.bytes - got);
        if (!n.ok()) {
            if (error != nullptr) *error = n.error;
            status = JobParamsStatus::ReadFailed;
            break;
        }
        if (n.value == 0) break;  // a short file: the rest stays zero
        got += static_cast<std::size_t>(n.value);
    }
    fs.close(fd);
    return status;
}

bool makeJobParams(const std::string& drive, const std::string& dir, const std::string& ext,
                   JobParams& params) {
    std::memset(params.bytes, 0, sizeof params.bytes);
    const struct {
        const std::string& text;
        int at, width;
    } fields[] = {
        {drive, DRIVE_AT, DRIVE_WIDTH}, {dir, DIR_AT, DIR_WIDTH}, {ext, EXT_AT, EXT_WIDTH}};
    for (const auto& field : fields) {
        if (field.text.size() >= static_cast<std::size_t>(field.width)) return false;
        std::memcpy(params.bytes + field.at, field.text.data(), field.text.size());
    }
    return true;
}

std::string jobFilePath(const JobParams& params, const char* stem) {
    return params.drive() + params.dir() + stem + "." + params.ext();
}
