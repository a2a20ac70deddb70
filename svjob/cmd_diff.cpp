// svjob diff: two point databases compared record by record.
#include <ostream>

#include "svjob/database_stream.h"
#include "svjob/point_diff.h"
#include "svjob/subcommand.h"

namespace svjob {
namespace {

// Compares two point databases in step and writes their differences as CSV, without holding either
// file whole. Each round takes the next span from both streams and hands the pair to StreamedDiff,
// which was given the buffer of OutputPieces that already holds the header line. The totals from
// finish make the summary and decide between the equal and the different exit status.
int runDiff(const ParsedArgs& args, Streams& streams) {
    const std::string& oldPath = args.operands[0];
    const std::string& newPath = args.operands[1];
    // Both read a piece at a time, side by side.
    PointFileStream before, after;
    if (!before.openTold(streams, oldPath) || !after.openTold(streams, newPath)) {
        return EXIT_TROUBLE;
    }
    OutputPieces out(streams.out);
    out.text() += DIFF_CSV_HEADER;
    out.text() += '\n';
    StreamedDiff diff(out.text());
    for (;;) {
        const std::span<const PointRecord> was = before.next(streams);
        const std::span<const PointRecord> is = after.next(streams);
        // Checked before the test for empty spans, because an empty span alone does not tell the
        // end of a file from a failed read.
        if (before.failed() || after.failed()) return EXIT_TROUBLE;
        // Both must be empty: the longer file goes on alone against empty spans.
        if (was.empty() && is.empty()) break;
        diff.pieces(was, is);
        out.done();
    }
    // The fragments are asked for once both files are read to their end, and finish precedes flush
    // so that any lines it adds still go out.
    const PointDiff& whole = diff.finish(before.fragment(), after.fragment());
    out.flush();
    tell(streams, oldPath + " and " + newPath + ": " + diffSummary(whole));
    return whole.equal() ? EXIT_DONE : EXIT_FOUND;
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
