// The one walk over the point database that every command makes: passes
// from the first record to the end, each read attempt counted, a progress
// mark at a pass's step, and the rewrites of the records a command changes.
//
// All passes of one walk share one 16-bit count of read attempts (it wraps
// at 65536), the attempt that meets the end or an error included; a pass
// shows a mark whenever the count is a multiple of its step. Before every
// read the walk asks whether the program is to end, and stops the pass
// there, between two records. Every rewrite of the walk goes through
// rewrite(): the one place where a record the command changed is handed to
// the source, which writes it back with others (see pointdb.h); a command
// calls writeBack() before it shows the user anything, and a failed
// write-back ends the pass.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "jobdata/pointdb.h"

// What a walk reads and rewrites: PointDb, or a database held in memory.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    virtual ReadOutcome readNext(PointRecord& record) = 0;
    virtual void rewriteCurrent(const PointRecord& record) = 0;
    virtual void rewind() = 0;
    // Writes the rewritten records back now; false when that failed.
    virtual bool writeBack() { return true; }
};

// PointDb as a walk's source.
class PointDbSource : public RecordSource {
public:
    explicit PointDbSource(PointDb& db) : db_(db) {}
    ReadOutcome readNext(PointRecord& record) override { return db_.readNext(record); }
    void rewriteCurrent(const PointRecord& record) override { db_.rewriteCurrent(record); }
    void rewind() override { db_.rewind(); }
    bool writeBack() override { return db_.writeBack(); }

private:
    PointDb& db_;
};

// The step of the progress marks of most passes: every 20th read attempt.
constexpr std::uint16_t PROGRESS_EVERY = 20;

enum class PassEnd {
    End,         // the pass met the end of the database
    ReadError,   // a read failed; records rewritten before stay rewritten
    Stopped,     // the program is to end: the pass stopped between records
    WriteError,  // rewritten records could not be written back: the command
                 // must stop (what reached the file can be undone)
};

// Asked before every read: true when the program is to end. A plain
// function, as cheap as a flag read.
using StopCheck = bool (*)();

class PointWalk {
public:
    // `mark` shows one progress mark; `stopRequested` (none: never) asks
    // whether to stop.
    PointWalk(RecordSource& source, std::function<void()> mark, StopCheck stopRequested = nullptr)
        : source_(source), mark_(std::move(mark)), stopRequested_(stopRequested) {}

    // Reads from where the source stands to the end, a read error or a
    // stop, and hands each record to visit(record); the visitor changes the
    // record and calls rewrite() when it is to be written back. A stop is
    // not a read attempt: it is neither counted nor marked.
    template <typename Visit>
    PassEnd pass(std::uint16_t markEvery, Visit&& visit) {
        PointRecord record;
        for (;;) {
            if (writeFailed_) return PassEnd::WriteError;
            if (stopRequested_ != nullptr && stopRequested_()) return PassEnd::Stopped;
            const ReadOutcome outcome = read(record, markEvery);
            if (outcome == ReadOutcome::End) return PassEnd::End;
            if (outcome == ReadOutcome::Error) return PassEnd::ReadError;
            if (outcome == ReadOutcome::WriteError) return PassEnd::WriteError;
            visit(record);
        }
    }

    // Writes the record over the one the pass handed out last.
    void rewrite(const PointRecord& record) {
        source_.rewriteCurrent(record);
        countRewrite();
    }
    // The rewrite of the record the pass handed out last with the bytes it
    // holds: counted as any, with nothing for the source to write.
    void rewriteUnchanged() { countRewrite(); }
    // The records rewritten so far, each counted once however often it was
    // written (what a command tells the user it changed).
    long long recordsRewritten() const { return recordsRewritten_; }
    // The rewrites so far reach the file; false when they could not, and
    // the pass then ends before its next read.
    bool writeBack() {
        if (!writeFailed_ && !source_.writeBack()) writeFailed_ = true;
        return !writeFailed_;
    }
    // Back to the first record, for another pass; the count goes on.
    void rewind() { source_.rewind(); }
    std::uint16_t readCount() const { return readCount_; }

private:
    RecordSource& source_;
    std::function<void()> mark_;
    StopCheck stopRequested_;
    std::uint16_t readCount_ = 0;
    bool writeFailed_ = false;
    long long recordsRewritten_ = 0;
    bool currentRewritten_ = false;  // the record handed out last

    void countRewrite() {
        if (!currentRewritten_) ++recordsRewritten_;
        currentRewritten_ = true;
    }
    ReadOutcome read(PointRecord& record, std::uint16_t markEvery) {
        currentRewritten_ = false;
        const ReadOutcome outcome = source_.readNext(record);
        ++readCount_;
        if (readCount_ % markEvery == 0) mark_();
        return outcome;
    }
};
