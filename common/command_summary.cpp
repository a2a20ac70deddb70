// The commands' one-line summaries (see command_summary.h).
#include "common/command_summary.h"

#include "kytables/ui.h"

namespace {

// "Run Snap: ", "Run Snap stopped by a read error: " or "Run Snap stopped: ".
std::string opening(const char* command, WalkEnd end) {
    // Complete adds nothing, so the command's name is followed by the colon alone.
    std::string text = command;
    if (end == WalkEnd::ReadError) text += " stopped by a read error";
    if (end == WalkEnd::Stopped) text += " stopped";
    return text + ": ";
}

// After the records a stopped command wrote: how to take them back.
std::string undoHint(long long points, WalkEnd end) {
    // The hint needs both a stop by the user and at least one point written. After a read error
    // there is none, even when points were written.
    return end == WalkEnd::Stopped && points > 0 ? "; svjob undo takes them back" : "";
}

std::string written(long long points) {
    return points == 0 ? "nothing written" : countOf(points, "point", "points") + " written";
}

}  // namespace

std::string countOf(long long count, const char* one, const char* many) {
    // Only exactly 1 takes the singular, so zero reads "0 rows".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// This summary has no way to tell of an early end, as it is always opened as Complete. The
// sections are named only when points were written.
std::string skewSnapSummary(long long points, long long sections) {
    std::string text = opening("Run Snap", WalkEnd::Complete) + written(points);
    if (points > 0) text += " on " + countOf(sections, "section", "sections");
    return text;
}

std::string pointsWrittenSummary(const char* command, long long points, WalkEnd end) {
    return opening(command, end) + written(points) + undoHint(points, end);
}

std::string roadChangeSummary(long long points, RoadNo road, WalkEnd end) {
    // Without this case the line would read "0 points moved to road 99". The undo hint can be left
    // out, as it is empty for zero points anyway.
    if (points == 0) return opening("Change RD", end) + "nothing written";
    return opening("Change RD", end) + countOf(points, "point", "points") + " moved to road " +
           std::to_string(road) + undoHint(points, end);
}

// The noun follows the number of rows, not of those filled: 1 of 4 gives "1 of 4 rows filled". A
// stopped command gets no undo hint here.
std::string chainagesSummary(long long filled, long long rows, WalkEnd end) {
    return opening("Chainages from DB", end) + std::to_string(filled) + " of " +
           countOf(rows, "row", "rows") + " filled";
}

std::string lotSummary(long long sections, long long messages, bool overflow) {
    // The section count is always given, even as "0 sections read"; the other two parts are added
    // only when they apply.
    std::string text = "Read Lot File: " + countOf(sections, "section", "sections") + " read";
    if (messages > 0) text += ", " + countOf(messages, "message", "messages");
    if (overflow) text += ", rest not read";
    return text;
}

std::string abandonedSummary(const char* command, const char* unchanged) {
    return std::string(command) + " abandoned: " + unchanged;
}

void showSummary(const std::string& summary) {
    kyt::ui().commandSummary(summary);
}
