// The one line a program leaves on standard error when it ends abnormally
// (a job parameter file it cannot use, a database read error that ends it,
// a table it cannot save), so that the reason stays visible once the
// terminal's picture is gone. The normal way out prints nothing.
#pragma once

#include <string>

class TableFile;

// What ends the program from inside a command, with the file's full path,
// such as "kyprm.dat not found in /home/ann/jobs/a12". Set just before the
// end routine runs.
void setEndCause(const std::string& cause);

// The cause for a job parameter file that cannot be used, from the errno
// of the failed open (readFailed false) or read.
std::string jobParamsCause(bool readFailed, int error);

// `path` as a full path: relative ones are taken from the current folder.
std::string fullPath(const std::string& path);

// What became of the table on the way out.
struct TableOutcome {
    std::string path;       // full path
    std::string error;      // empty: saved
    std::string rescuedIn;  // where its rows were kept when not saved
};

// "skew_sections: kyprm.dat not found in /home/ann/jobs/a12: table
// /home/ann/jobs/a12/skew3 saved, program ended"; empty when there is no
// cause and the table was saved. Control characters of the paths and
// errors are shown visibly (see visible_text.h).
std::string endReportLine(const std::string& program, const std::string& cause,
                          const TableOutcome& table);

// At the end routine, after the save: gives the terminal back and writes
// the line (when there is one) to standard error.
void reportEnd(const char* program, const TableFile& table);
