// The one line a command leaves on the status line to say what it did,
// counting the records it rewrote or the rows it filled. Only a terminal
// shows it: a batch transcript stays as it always was.
#pragma once

#include <string>

#include "jobdata/road.h"

// "1 point", "16 points".
std::string countOf(long long count, const char* one, const char* many);

// How a command that walks the point database ended: Stopped when the
// user stopped it (Esc, Ctrl-C) between two records.
enum class WalkEnd { Complete, ReadError, Stopped };

// "Run Snap: 16 points written on 4 sections", "Run Snap: nothing written".
std::string skewSnapSummary(long long points, long long sections);
// "Run Snap: 4 points written", or after a read error "Run Snap stopped by
// a read error: 3 points written"; stopped by the user "Run Snap stopped:
// 3 points written; svjob undo takes them back".
std::string pointsWrittenSummary(const char* command, long long points, WalkEnd end);
// "Change RD: 2 points moved to road 99" (stopped: as above).
std::string roadChangeSummary(long long points, RoadNo road, WalkEnd end);
// "Chainages from DB: 3 of 4 rows filled".
std::string chainagesSummary(long long filled, long long rows, WalkEnd end);
// "Read Lot File: 20 sections read", with ", 2 messages" and ", rest not
// read" when there were any or the table was full.
std::string lotSummary(long long sections, long long messages, bool overflow);
// "Run Snap abandoned: nothing written", for a command that stopped before
// it changed anything; `unchanged` is what stayed ("nothing written",
// "table unchanged").
std::string abandonedSummary(const char* command, const char* unchanged);

// Puts the line on the status line (a terminal only).
void showSummary(const std::string& summary);
