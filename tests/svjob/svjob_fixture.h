// A small job folder for svjob's tests, and svjob run on it in the test's
// own process with its standard output and error captured.
#pragma once

#include <string>
#include <vector>

#include "tests/support/job_fixture.h"

namespace svjobtest {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// svjob with these words after its name, in the current folder.
Outcome callSvjob(const std::vector<std::string>& args);

// The job: kyprm.dat naming db.001, and these points in it.
void writeJob(const std::vector<testjob::PointSpec>& points);

// A table file of the kind its name tells, holding these rows.
void writeSkewTable(const std::string& name, const std::vector<std::vector<double>>& rows);
void writeSnapTable(const std::string& name, const std::vector<std::vector<double>>& rows);

// The example job's points: road 1's section 101-102-103 along x = 20 and
// some points of road 2.
const std::vector<testjob::PointSpec>& smallJob();

// Whether `part` stands somewhere in `text`.
inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace svjobtest
