// The newest step as a journal, and the journal file of an earlier version
// (see undo_journal.h).
#include "jobdata/undo_journal.h"

#include <fcntl.h>

#include <cerrno>

#include "jobdata/file_io.h"
#include "jobdata/file_system.h"
#include "jobdata/history_store.h"
#include "jobdata/history_undo.h"

namespace {

// Presents the job's history in the terms of the undo journal. The newest step is copied field by
// field into a JournalRead, while showing and undoing go to stepBytes and takeStep, whose outcomes
// resultOf narrows to an UndoResult. The journal file beside the database has its own reader,
// which checks the opened file before decoding its bytes.
UndoResult resultOf(const StepOutcome& step) {
    UndoResult result;
    result.status = step.status;
    result.reason = step.reason;
    result.records = step.records;
    return result;
}

}  // namespace

JournalRead readUndoJournalFile(const std::string& databasePath) {
    FileSystem& fs = fileSystem();
    JournalRead read;
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a symbolic link,
    // and O_NONBLOCK keeps it from waiting on a FIFO that has no writer.
    const FsResult opened = fs.open(undoJournalPath(databasePath),
                                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (!opened.ok()) {
        // No journal file is no error: the status is still Missing from its initial value.
        if (opened.error == ENOENT) return read;
        read.status = opened.error == ELOOP ? JournalLoad::Untrusted : JournalLoad::Unreadable;
        read.reason = opened.error == ELOOP ? "a symbolic link" : errorText(opened.error);
        return read;
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    std::string bytes;
    int error = fs.fstat(fd, info).error;
    // The check uses the open descriptor, so the file judged is the one read even if the name is
    // replaced meanwhile.
    if (error == 0 && !trustedFile(info, ownerOf(databasePath), read.reason)) {
        fs.close(fd);
        read.status = JournalLoad::Untrusted;
        return read;
    }
    // A failed fstat skips both the check and the read, and its errno is reported below like that
    // of a failed read.
    if (error == 0) error = readToEnd(fs, fd, bytes);
    fs.close(fd);
    if (error != 0) {
        read.status = JournalLoad::Unreadable;
        read.reason = errorText(error);
        return read;
    }
    read.status = decodeJournal(bytes, read.journal, read.reason) ? JournalLoad::Loaded
                                                                  : JournalLoad::Damaged;
    return read;
}

JournalRead readUndoJournal(const std::string& databasePath) {
    const std::vector<HistoryEntry> entries = readHistoryTop(databasePath, StepImages::Kept);
    JournalRead read;
    if (entries.empty()) return read;
    // The entries run from oldest to newest; with none, the status stays Missing.
    const HistoryEntry& newest = entries.back();
    switch (newest.status) {
        case StepLoad::Loaded:
        // A step that is incomplete still counts as loaded; tornBytes, copied below, goes with it.
        case StepLoad::Incomplete:
            read.status = JournalLoad::Loaded;
            break;
        case StepLoad::Damaged:
            read.status = JournalLoad::Damaged;
            break;
        case StepLoad::Unreadable:
            read.status = JournalLoad::Unreadable;
            break;
        case StepLoad::Untrusted:
            read.status = JournalLoad::Untrusted;
            break;
    }
    read.reason = newest.reason;
    // These fields are copied whatever the status, so a caller has to look at the status before
    // using the journal.
    const StepHeader& header = newest.step.header;
    read.journal.header.command = header.command;
    read.journal.header.time = header.time;
    read.journal.header.sizeBefore = header.sizeBefore;
    read.journal.header.sizeAfter = header.sizeAfter;
    read.journal.header.database = header.after;
    read.journal.images = newest.step.before;
    read.journal.batches = newest.step.batches;
    read.journal.tornBytes = newest.step.tornBytes;
    return read;
}

UndoResult databaseBeforeCommand(const std::string& databasePath, std::string& before,
                                 std::string& now) {
    // No step is named, so the bytes are those around the newest one.
    return resultOf(stepBytes(databasePath, std::nullopt, before, now));
}

UndoResult undoLastCommand(const std::string& databasePath) {
    return resultOf(takeStep(databasePath, StepDirection::Undo, false));
}
