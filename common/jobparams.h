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

constexpr int JOB_PARAMS_SIZE = 61;

struct JobParams {
    unsigned char bytes[JOB_PARAMS_SIZE] = {};

    std::string drive() const;
    std::string dir() const;
    std::string ext() const;
};

enum class JobParamsStatus { Ok, OpenFailed, ReadFailed };

// Reads the record from `path`. The record is zero-filled first, so a short
// file gives empty text for the fields it does not reach.
JobParamsStatus loadJobParams(const char* path, JobParams& params);

// How each program reacts to a parameter file that cannot be used: its
// notice, and whether a read error counts.
enum class JobParamsUser { SkewSections, SnapChainages };

// Reads "kyprm.dat" of the current directory. When it cannot be used, shows
// the program's console notice, waits for a key and ends the program through
// its end routine (the table is saved). So it only returns with a record.
// skew_sections stops only when the file cannot be opened (a read error
// gives the zero-filled record); snap_chainages also stops on a read error.
JobParams readJobParams(JobParamsUser user);

// drive, dir, stem, ".", ext, joined with nothing between them:
// jobFilePath(p, "db") is the point database, "skew" the lot file.
std::string jobFilePath(const JobParams& params, const char* stem);
