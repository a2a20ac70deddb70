// svjob diff: two point databases compared record by record.
#include <ostream>

#include "svjob/point_diff.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Loads both files whole, compares them in memory and writes the differences to the output stream,
// with the summary as a separate message so that the CSV stays clean for a pipe. Both operands are
// indexed without a check here, so the function relies on the operand counts of 2 in DIFF_COMMAND.
int runDiff(const ParsedArgs& args, Streams& streams) {
    const std::string& oldPath = args.operands[0];
    const std::string& newPath = args.operands[1];
    std::string oldBytes, newBytes;
    // The second file is not read when the first one fails, so one run reports one unreadable
    // file.
    if (!readFileTold(streams, oldPath, oldBytes) || !readFileTold(streams, newPath, newBytes)) {
        return EXIT_TROUBLE;
    }
    const PointDiff diff = diffPointFiles(oldBytes, newBytes);
    streams.out << diffCsv(diff.changes);
    tell(streams, oldPath + " and " + newPath + ": " + diffSummary(diff));
    // Differences are a result and not a failure: 1 stays distinct from the 2 of an unreadable
    // file.
    return diff.equal() ? EXIT_DONE : EXIT_FOUND;
}

}  // namespace

const Subcommand DIFF_COMMAND = {
    "diff",
    "compare two point databases record by record",
    "svjob diff OLD NEW",
    "Compares two point database files record by record and writes a CSV line\n"
    "record,point,field,old,new for every field that differs (records count\n"
    "from 0; numbers in their shortest exact text). Reserved bytes are told as\n"
    "reserved@OFFSET with their bytes in hexadecimal; records only in OLD as\n"
    "record,present,absent, records only in NEW as record,absent,present; a\n"
    "trailing fragment of a record as fragment. A summary goes to standard error.\n"
    "\n"
    "Exit status: 0 equal, 1 different, 2 a usage error or a file that cannot\n"
    "be read.\n",
    {},
    2,
    2,
    runDiff,
};

}  // namespace svjob
