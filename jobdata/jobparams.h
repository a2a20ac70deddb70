// The job parameter file "kyprm.dat": where the job's files lie.
//
// The file is one raw 61-byte record:
//   offset  0, 24 bytes: reserved, not read
//   offset 24,  3 bytes: drive, NUL-terminated text (such as "C:")
//   offset 27, 30 bytes: dir, NUL-terminated text, ends with its separator
//   offset 57,  4 bytes: ext, NUL-terminated text, the job files' extension
// Every field is read within its width even when it holds no NUL.
#pragma once

#include <string>

// The name of the job parameter file, in the current directory.
constexpr const char* JOB_PARAMS_FILE = "kyprm.dat";

constexpr int JOB_PARAMS_SIZE = 61;

struct JobParams {
    unsigned char bytes[JOB_PARAMS_SIZE] = {};

    std::string drive() const;
    std::string dir() const;
    std::string ext() const;
};

enum class JobParamsStatus { Ok, OpenFailed, ReadFailed };

// Reads the record from `path` (through the file system of
// jobdata/file_system.h). The record is zero-filled first, so a short file
// gives empty text for the fields it does not reach. A FIFO or a device
// cannot be opened (OpenFailed, EINVAL); a folder opens but cannot be read
// (ReadFailed). On a failure `error`, when given, receives its errno.
JobParamsStatus loadJobParams(const char* path, JobParams& params, int* error = nullptr);

// The record of a new job: these fields, every other byte zero; false when
// one does not fit its width with its NUL.
bool makeJobParams(const std::string& drive, const std::string& dir, const std::string& ext,
                   JobParams& params);

// drive, dir, stem, ".", ext, joined with nothing between them:
// jobFilePath(p, "db") is the point database, "skew" the lot file.
std::string jobFilePath(const JobParams& params, const char* stem);
