// Reading and writing the job's CRS file.
#include "svjob/job_crs_file.h"

#include "jobdata/table_format_disk.h"
#include "svjob/reprojection.h"

namespace svjob {

bool readJobCrsTold(Streams& streams, JobCrs& crs) {
    // Reset first, so that a missing file, which counts as success, leaves the defaults and
    // nothing from the caller's earlier use.
    crs = JobCrs{};
    std::string text;
    const FileCheck check = readFileChecked(JOB_CRS_FILE, text);
    if (check.state == FileState::Missing) return true;
    if (check.state == FileState::Unreadable) {
        tell(streams, std::string(JOB_CRS_FILE) + ": " + check.reason);
        return false;
    }
    std::string error;
    if (!readJobCrs(text, crs, error)) {
        tell(streams,
             std::string(JOB_CRS_FILE) + ": " + error + " (svjob crs EPSG:N writes it anew)");
        return false;
    }
    return true;
}

bool writeJobCrsTold(Streams& streams, const JobCrs& crs) {
    std::string error;
    if (!kyt::replaceFile(JOB_CRS_FILE, jobCrsText(crs), error)) {
        tell(streams, std::string(JOB_CRS_FILE) + ": " + error);
        return false;
    }
    return true;
}

// First the form of the name is checked, then whether the CRS is known. `what` is put straight
// before the text, so it brings its own space: "--crs " and "abc" give "--crs abc: not a CRS".
bool readCrsOperandTold(Streams& streams, const std::string& what, const std::string& text,
                        int& code) {
    if (!readEpsgName(text, code)) {
        tell(streams, what + text + ": not a CRS (EPSG:N, such as EPSG:25832)");
        return false;
    }
    std::string name, error;
    if (!describeCrs(code, name, error)) {
        tell(streams, what + error);
        return false;
    }
    return true;
}

bool commandCrsTold(Streams& streams, const ParsedArgs& args, JobCrs& crs) {
    // The file is read even when --crs is given, so a damaged one stops the command regardless.
    // The option replaces only the epsg member; the rest stays as the job has it.
    if (!readJobCrsTold(streams, crs)) return false;
    const std::optional<std::string> given = args.value("--crs");
    if (!given) return true;
    int code = 0;
    if (!readCrsOperandTold(streams, "--crs ", *given, code)) return false;
    crs.epsg = code;
    return true;
}

}  // namespace svjob
