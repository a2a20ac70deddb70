// The frame that both commands of snap_chainages share: read the job
// parameters, open the point database, walk it with a progress mark, and
// hand every point of the current road to the command. The walk shows a
// mark at every 20th read attempt (PROGRESS_EVERY).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/command_summary.h"
#include "jobdata/point_walk.h"
#include "snap/snap_globals.h"

// How the frame ended, for the command's summary.
struct PointCommandEnd {
    bool opened = false;      // the database could be opened
    bool readError = false;   // a read failed; what was rewritten before stays
    bool stopped = false;     // the user stopped it; what was rewritten before stays
    long long rewritten = 0;  // records rewritten
    bool writeError = false;  // a write-back failed: the scan stopped there (told)
};

// How the walk ended, for the summary.
inline WalkEnd walkEnd(const PointCommandEnd& end) {
    if (end.readError) return WalkEnd::ReadError;
    return end.stopped ? WalkEnd::Stopped : WalkEnd::Complete;
}

// The job's database opened for one command, and its walk.
class CommandFrame {
public:
    // Reads the job parameters (a file that cannot be used ends the program
    // through its end routine), locks the database and opens it; tells the
    // user when it cannot be opened.
    explicit CommandFrame(const char* undoCommand);
    ~CommandFrame();
    CommandFrame(const CommandFrame&) = delete;
    CommandFrame& operator=(const CommandFrame&) = delete;

    bool opened() const;
    const std::string& databasePath() const;
    // The table's row count, taken once for the whole run.
    std::int16_t rowCount() const;
    PointWalk& walk();
    // Closes the database (what was written is fsynced) and tells the
    // user of a read error or a failed write-back.
    PointCommandEnd close(PassEnd pass);

private:
    struct Open;
    std::unique_ptr<Open> open_;
};

// Runs the frame; the records the command rewrites are journaled for undo
// under `undoCommand`. Once the database is open, before(path, rowCount)
// may look at it ahead of the walk (the file as it is, read-only); then
// action(walk, record, index, rowCount) has each point of the road: the
// record just read, the index-th of the walk, which the command changes
// and rewrites through `walk` as it needs. A job parameter file that
// cannot be used ends the program (through its end routine); every other
// way out returns to the editor with the database closed and what was
// written fsynced. A failed write-back stops the scan and is told.
template <typename Before, typename Action>
PointCommandEnd runPointCommand(const char* undoCommand, const Before& before,
                                const Action& action) {
    CommandFrame frame(undoCommand);
    if (!frame.opened()) return PointCommandEnd{};
    const std::int16_t rowCount = frame.rowCount();
    before(frame.databasePath(), rowCount);
    PointWalk& walk = frame.walk();
    std::size_t index = 0;
    const PassEnd end = walk.pass(PROGRESS_EVERY, [&](PointRecord& record) {
        if (record.roadNo() == currentRoad) action(walk, record, index, rowCount);
        ++index;
    });
    return frame.close(end);
}
