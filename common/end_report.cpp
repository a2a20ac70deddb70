// The line on standard error after an abnormal end (see end_report.h).
#include "common/end_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jobdata/file_io.h"
#include "jobdata/file_system.h"
#include "jobdata/jobparams.h"
#include "jobdata/visible_text.h"
#include "kytables/posix_io.h"
#include "kytables/table_file.h"
#include "kytables/ui.h"

namespace {

// Builds and prints a program's last line on standard error. The reason for the end is stored
// first through setEndCause; reportEnd later joins it to the table's save result by way of
// endReportLine. The reason lives in one string shared by the file, so a later call replaces an
// earlier one, and a reason set after reportEnd has run is not shown.
std::string endCause;

std::string currentFolder() {
    // Given no buffer, getcwd allocates one itself, which is why the result is copied and then
    // freed.
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) return ".";
    std::string folder = here;
    std::free(here);
    return folder;
}

}  // namespace

void setEndCause(const std::string& cause) {
    endCause = cause;
}

std::string fullPath(const std::string& path) {
    if (isAbsolutePath(path)) return path;
    return pathInFolder(currentFolder(), path);
}

std::string jobParamsCause(bool readFailed, int error) {
    // ENOENT means "not found" only for a failed open; after a failed read the errno's text is
    // given instead.
    if (!readFailed && error == ENOENT) {
        return std::string(JOB_PARAMS_FILE) + " not found in " + currentFolder();
    }
    return std::string(readFailed ? "cannot read " : "cannot open ") + fullPath(JOB_PARAMS_FILE) +
           " (" + errorText(error) + ")";
}

std::string endReportLine(const std::string& program, const std::string& cause,
                          const TableOutcome& table) {
    if (cause.empty() && table.error.empty()) return std::string();
    std::string line = program + ": ";
    if (!cause.empty()) line += cause + ": ";
    if (table.error.empty()) {
        line += "table " + table.path + " saved";
    } else {
        line += "table " + table.path + " not saved (" + table.error + ")";
        if (!table.rescuedIn.empty()) line += ", its rows kept in " + table.rescuedIn;
    }
    // The paths are the folder's and kyprm.dat's: shown, never obeyed.
    return visibleText(line + ", program ended");
}

void reportEnd(const char* program, const TableFile& table) {
    const TableOutcome outcome{fullPath(table.fileName()), table.saveError(), table.rescuedIn()};
    const std::string line = endReportLine(program, endCause, outcome);
    if (line.empty()) return;
    // Progress marks still held go out first, as they came first.
    kyt::ui().flushProgress();
    // On a terminal the line must land on the shell's own screen.
    kyt::restoreTerminal();
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
