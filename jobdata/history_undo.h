// Taking steps of the job's history back and putting them back again
// (the steps are described in history_format.h and history_store.h).
//
// Undo takes the newest step not yet taken back, redo the one last taken
// back; a new change removes the steps taken back (their redo ends). Both
// first check that the file is as the step left it (or, for redo, as undo
// left it): its identity, its size, and the bytes of the step's records
// (against the seal's checksum, or the after-images once undo kept them) or
// of the whole table; anything else is refused, naming what differs, with
// nothing written. --force does it anyway, as a step of its own.
//
// Each can be run again after it was interrupted, however: undo of a
// record step first keeps the records' present bytes in the step and marks
// it begun (one fsync), then writes the old records and fsyncs the
// database, and only then marks the step undone. A step begun but not
// finished takes every record as it is when each holds its old or its new
// bytes, and is finished by the next undo (or redo). A replaced file is put
// back by renames of the kept files, and where an interrupted one stopped
// is seen from which file holds the name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/history_store.h"
#include "jobdata/undo_journal.h"

// One step as the history lists it.
struct HistoryEntry {
    unsigned number = 0;
    StepLoad status = StepLoad::Loaded;
    std::string reason;  // of a step that cannot be used
    DecodedStep step;    // when Loaded
    std::uint64_t bytes = 0;
    bool legacy = false;      // the undo journal of an earlier version (db.EXT.undo)
    std::size_t records = 0;  // the records a record step changed, each once
    // Where the step's images are read from (readHistoryTop keeps it).
    std::shared_ptr<StepSource> source;
};

// Whether readHistory keeps the steps' images or only what lists them.
enum class StepImages { Kept, Dropped };

// The steps of the job whose point database lies at `databasePath`, oldest
// first; steps that never began are left out. An undo journal of an earlier
// version is the newest step.
std::vector<HistoryEntry> readHistory(const std::string& databasePath,
                                      StepImages images = StepImages::Kept);
// Its newest steps alone, as readHistory gives them: the ones taken back
// and the newest below them (all that undo and redo look at), so that an
// undo reads no older step; each with its source.
std::vector<HistoryEntry> readHistoryTop(const std::string& databasePath,
                                         StepImages images = StepImages::Dropped);

struct StepOutcome {
    UndoStatus status = UndoStatus::NothingToUndo;
    std::string reason;
    unsigned number = 0;
    std::string command;
    std::int64_t time = 0;
    std::size_t records = 0;  // records put back; 0 for a replaced file
    std::string file;
    bool damaged = false;  // refused for the step's own bytes, which --force cannot mend
};

enum class StepDirection { Undo, Redo };

// Undoes or redoes one step (the newest not taken back, or the one last
// taken back). With `force`, what the file holds now is kept as a step of
// its own and the step is taken back (or put back) whatever the file holds.
StepOutcome takeStep(const std::string& databasePath, StepDirection direction, bool force);
// The same with the newest steps as readHistoryTop just gave them (the
// entry taken is changed by it).
StepOutcome takeStep(const std::string& databasePath, std::vector<HistoryEntry>& entries,
                     StepDirection direction, bool force);

// What undo would decide about a record step, from its decoded bytes and
// the database as it is: empty when it may be applied, else the reason it
// is refused. `current` holds the bytes of the step's records now, in the
// order of their offsets (earliestBeforeImages).
std::string refusalOf(const DecodedStep& step, StepDirection direction, std::uint64_t size,
                      DatabaseIdentity identity, const std::string& current);

// Receives the bytes of a step's file before and after it, a piece at a
// time: each call gives the bytes from the same offset of both, as many of
// each as a piece holds, fewer (or none) once a file has ended.
class StepPieceSink {
public:
    virtual ~StepPieceSink() = default;
    // Which step it is, before its first piece.
    virtual void start(const StepOutcome& step) { (void)step; }
    virtual void pieces(std::string_view before, std::string_view after) = 0;
};

// The bytes of step `number`'s file before and after it (the database with
// the step's before-images, and with its after-images or as it is now),
// given to `sink` a piece at a time; nullopt number: the newest step.
// Refused (the step is damaged or does not fit), NothingToUndo (no such
// step) or Failed, with nothing given.
StepOutcome stepPieces(const std::string& databasePath, std::optional<unsigned> number,
                       StepPieceSink& sink);
// The same, the two files whole.
StepOutcome stepBytes(const std::string& databasePath, std::optional<unsigned> number,
                      std::string& before, std::string& after);
