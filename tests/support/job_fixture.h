// Test helpers for the job's files: a fresh temporary directory to work in,
// the job parameter file, point databases built from chosen fields, and raw
// file reading and writing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/jobparams.h"
#include "jobdata/pointdb.h"

namespace testjob {

// A directory made fresh for one test and removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file inside the directory.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes `dir` the current directory until the object goes away.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& dir);
    ~ScopedChdir();
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

private:
    std::string previous_;
};

// A test that runs inside its own fresh temporary directory.
class JobDirTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedChdir inDir{dir.path()};
};

// Raw files. writeFile replaces the file; readFile gives "" for a missing one.
bool writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The names of the entries in `dir`, sorted.
// The history folder of a job (job.history) is left out: the job's files
// are what these lists are about, the steps are checked on their own.
std::vector<std::string> filesIn(const std::string& dir);

// The 61 bytes of a job parameter file: each text is copied into its field
// (cut to the field's width, so a full-width text has no NUL), the rest of
// the field is NUL, and the 24 reserved bytes are `reservedFill`.
std::string jobParamsBytes(const std::string& drive, const std::string& dir, const std::string& ext,
                           unsigned char reservedFill = 0);
bool writeJobParams(const std::string& path, const std::string& drive, const std::string& dir,
                    const std::string& ext, unsigned char reservedFill = 0);

// The fields a test chooses for one point.
struct PointSpec {
    std::uint16_t pointNo = 0;
    double x = 0.0;
    double y = 0.0;
    std::int16_t roadNo = 0;
    float chainage = 0.0f;
    float offset = 0.0f;
};

// A record with the chosen fields whose reserved bytes hold a pattern that
// depends on `seed` (never all zero), so that a rewrite that loses or moves
// them shows.
PointRecord makePoint(const PointSpec& spec, unsigned seed);
// The records from specs, seeded by their index.
std::vector<PointRecord> makePoints(const std::vector<PointSpec>& specs);

// A job whose points lie on road 7 and road 8 by turns, half of them on the
// line of the skew section 4-5-6 from (0, 0) to (10, 0) and half a metre off
// it, with chainages from 0 to 100: every command of the programs rewrites
// some records and leaves the ones between them alone.
std::vector<PointRecord> roadJobPoints(int count);

std::string pointDbBytes(const std::vector<PointRecord>& records);
bool writePointDb(const std::string& path, const std::vector<PointRecord>& records);
// The whole records of a database file (a trailing fragment is left out).
std::vector<PointRecord> readPointDb(const std::string& path);

}  // namespace testjob
