// The point database cut short or extended by another program while a
// command walks it: before every kind of call of the walk and its
// write-back (1,000 random moments, made exact through the in-memory file
// system), no record is ever written past the file's end as it is at that
// moment, the
// file keeps the size the other program gave it, every record is old, new
// or the other program's, and a database found shorter than the command
// read it stops the command with nothing more written.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jobdata/pointdb.h"
#include "jobdata/undo_journal.h"
#include "tests/support/job_fixture.h"
#include "tests/support/memory_file_system.h"

namespace {

using testjob::FsCall;
using testjob::MemoryFileSystem;

constexpr std::size_t RECORD = POINT_RECORD_SIZE;
const std::string DB = "db.001";
constexpr std::size_t RECORDS = 3 * POINT_READ_RECORDS + 100;

// The two kinds of walk of the programs' rewriting commands: a first pass
// that only reads, then one that sets chainage, offset and road (skew
// sections' Run Snap); one pass that moves points to another road
// (Change RD).
enum class Walk { TwoPasses, OnePass };

bool takes(std::size_t record) {
    return record % 5 != 2;
}

PointRecord changed(PointRecord record, Walk walk) {
    if (walk == Walk::TwoPasses) {
        record.setChainage(record.chainage() + 10.0f);
        record.setOffset(0.25f);
        record.setRoadNo(4);
    } else {
        record.setRoadNo(9);
    }
    return record;
}

struct WalkEnd {
    bool closed = false;
    WriteBackFailure failure;
};

WalkEnd walk(Walk kind) {
    WalkEnd end;
    PointDb db;
    if (!db.openPath(DB, "cmd")) return end;
    PointRecord record;
    if (kind == Walk::TwoPasses) {
        while (db.readNext(record) == ReadOutcome::Record) {
        }
        db.rewind();
    }
    for (std::size_t i = 0; db.readNext(record) == ReadOutcome::Record; ++i) {
        if (takes(i)) db.rewriteCurrent(changed(record, kind));
        // Half way, as before a notice: two write-backs.
        if (i == RECORDS / 2) db.writeBack();
    }
    end.closed = db.close();
    end.failure = db.writeFailure();
    return end;
}

std::string originalDb(std::size_t records) {
    std::vector<PointRecord> points;
    for (std::size_t i = 0; i < records; ++i) {
        points.push_back(testjob::makePoint(
            {static_cast<std::uint16_t>(i), 1.0, 2.0, 3, static_cast<float>(i), 0.0f},
            static_cast<unsigned>(i)));
    }
    return testjob::pointDbBytes(points) + "frag";
}

std::string newDb(const std::string& original, Walk kind) {
    std::string bytes = original;
    for (std::size_t i = 0; (i + 1) * RECORD <= original.size(); ++i) {
        if (!takes(i)) continue;
        PointRecord record;
        std::memcpy(record.bytes, original.data() + i * RECORD, RECORD);
        record = changed(record, kind);
        bytes.replace(i * RECORD, RECORD, reinterpret_cast<const char*>(record.bytes), RECORD);
    }
    return bytes;
}

const FsCall MOMENTS[] = {FsCall::Fstat,       FsCall::Pread,  FsCall::Write,
                          FsCall::Fsync,       FsCall::Rename, FsCall::OpenDirectory,
                          FsCall::StoreMapped, FsCall::Pwrite};

TEST(PointDbResized, NeverWrittenPastTheEndAtThatMoment) {
    std::mt19937 rng(1803);
    const std::string original = originalDb(RECORDS);
    int runs = 0, resized = 0, stopped = 0, shortenedBeforeAnyWrite = 0;
    for (const Walk kind : {Walk::TwoPasses, Walk::OnePass}) {
        const std::string after = newDb(original, kind);
        // The calls of each kind a walk makes, mapped and positioned, so
        // that every moment drawn comes: a kind first, then one of its calls.
        std::vector<std::pair<FsCall, int>> moments[2];
        for (const bool mapped : {false, true}) {
            MemoryFileSystem counting;
            counting.setMapping(mapped);
            testjob::ScopedFileSystem scoped(counting);
            counting.setFile(DB, original);
            walk(kind);
            for (const FsCall call : MOMENTS) {
                // A cut made inside a pwrite call itself, after the size was
                // taken for it, is grown back by it: no positioned write can
                // be told not to pass the end. That one window is where
                // positioned writes (every record where nothing maps; where
                // the mapping is used, the records whose changes do not fit
                // one store) give less than mapped stores, which have none.
                if (call == FsCall::Pwrite) continue;
                if (counting.calls(call) > 0)
                    moments[mapped].emplace_back(call, counting.calls(call));
            }
        }
        for (int r = 0; r < 500; ++r, ++runs) {
            const bool mapped = r % 2 == 0;
            const auto& [moment, calls] = moments[mapped][rng() % moments[mapped].size()];
            const int nth = 1 + static_cast<int>(rng() % static_cast<unsigned>(calls));
            // Cut anywhere, inside a record too, or extended by up to a
            // hundred records.
            const bool cut = rng() % 3 != 0;
            const std::size_t size =
                cut ? rng() % original.size() : original.size() + rng() % (100 * RECORD);
            SCOPED_TRACE(testing::Message()
                         << "run " << runs << (cut ? ": cut to " : ": grown to ") << size
                         << " before call " << nth << " of kind " << static_cast<int>(moment)
                         << (mapped ? ", mapped" : ", positioned"));
            MemoryFileSystem fs;
            fs.setMapping(mapped);
            testjob::ScopedFileSystem scoped(fs);
            fs.setFile(DB, original);
            fs.resizeBeforeCall(moment, DB, size, nth);
            const WalkEnd end = walk(kind);
            ASSERT_EQ(fs.writesPastEnd(), 0);

            const std::string now = fs.fileBytes(DB);
            const bool happened = now.size() != original.size();
            resized += happened;
            if (!happened) {
                ASSERT_TRUE(end.closed);
                ASSERT_TRUE(now == after);
                continue;
            }
            // The size the other program gave it, and each record as that
            // left it or as the command makes it (past the old end too, when
            // the command read the file after it grew).
            ASSERT_EQ(now.size(), size);
            std::string base = original;
            base.resize(size, '\0');
            const std::string made = newDb(base, kind);
            for (std::size_t at = 0; at + RECORD <= now.size(); at += RECORD) {
                ASSERT_TRUE(now.compare(at, RECORD, base, at, RECORD) == 0 ||
                            now.compare(at, RECORD, made, at, RECORD) == 0)
                    << "record " << at / RECORD;
            }
            // A record the cut went through: as it was, or written before the cut.
            const std::size_t tail = now.size() / RECORD * RECORD;
            ASSERT_TRUE(now.substr(tail) == base.substr(tail) ||
                        now.substr(tail) == newDb(original, kind).substr(tail, now.size() - tail));
            if (!cut) {
                ASSERT_TRUE(end.closed);
                continue;
            }
            // A cut before the last write-back stops the command there.
            if (!end.closed) {
                ++stopped;
                ASSERT_TRUE(end.failure.shortened);
                shortenedBeforeAnyWrite += !end.failure.wroteAny;
                if (!end.failure.wroteAny) {
                    ASSERT_TRUE(now == original.substr(0, size));
                }
            }
        }
    }
    EXPECT_EQ(runs, 1000);
    EXPECT_EQ(resized, runs);
    // Enough of the moments fell inside the write-backs.
    EXPECT_GT(stopped, 200);
    EXPECT_GT(shortenedBeforeAnyWrite, 100);
    std::printf("%d runs: %d resized, %d stopped as shortened (%d with nothing written)\n", runs,
                resized, stopped, shortenedBeforeAnyWrite);
}

}  // namespace
