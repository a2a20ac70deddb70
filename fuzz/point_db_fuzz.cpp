// The point database walk over any file bytes, with reads that come back
// short or fail once and writes that go through in pieces or fail once:
// the walk hands out the file's whole records in order, byte for byte,
// stops at the trailing fragment, a failed read, a failed write-back or a
// stop request, counts its reads and marks its progress by them; its
// rewrites change the records rewritten and nothing else in the file, a
// failed write leaves every record old or new but the one it was writing,
// and undo with the command's journal gives back the file as it was, byte
// for byte.
//
// Input: a byte of plan (bits 0-2: every how many records one is rewritten,
// bit 3: rewrite at all, bit 4: keep an undo journal, bit 5: write back
// after every rewrite), a u16 naming the read that fails (0: none), a u16
// naming the write that fails (0: none), a byte limiting the length of each
// read and write (0: none), a byte of the progress step (1..32), a byte
// naming the record before which the program is asked to end (none when
// past the last), then the file's bytes.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "fuzz/temp_file.h"
#include "jobdata/file_system.h"
#include "jobdata/point_walk.h"
#include "jobdata/pointdb.h"
#include "jobdata/undo_journal.h"

namespace {

// The real file system, with the faults a disk or a network file system
// may give: a read or a write that fails, reads and writes that move fewer
// bytes.
class FaultyFileSystem : public PosixFileSystem {
public:
    unsigned readFailAt = 0;   // this read fails with EIO
    unsigned writeFailAt = 0;  // this write fails with EIO
    std::size_t longest = 0;   // each read and write moves at most this many bytes

    FsResult pread(int fd, void* into, std::size_t count, long long offset) override {
        if (++reads_ == readFailAt) return FsResult::failure(EIO);
        return PosixFileSystem::pread(fd, into, limited(count), offset);
    }
    FsResult pwrite(int fd, const void* from, std::size_t count, long long offset) override {
        if (++writes_ == writeFailAt) return FsResult::failure(EIO);
        return PosixFileSystem::pwrite(fd, from, limited(count), offset);
    }
    FsResult write(int fd, const void* from, std::size_t count) override {
        if (++writes_ == writeFailAt) return FsResult::failure(EIO);
        return PosixFileSystem::write(fd, from, limited(count));
    }

private:
    unsigned reads_ = 0, writes_ = 0;
    std::size_t limited(std::size_t count) const {
        return longest != 0 && count > longest ? longest : count;
    }
};

// The float the database stores for a length is the nearest one.
void checkRounding(double value) {
    const float stored = roundToFloat(value);
    fuzz::check(std::isnan(stored) == std::isnan(value), "only NaN rounds to NaN");
    if (std::isnan(value) || std::isinf(stored)) return;
    const double error = std::fabs(static_cast<double>(stored) - value);
    for (float neighbour : {std::nextafter(stored, -INFINITY), std::nextafter(stored, INFINITY)}) {
        if (std::isinf(neighbour)) continue;
        fuzz::check(error <= std::fabs(static_cast<double>(neighbour) - value),
                    "a length rounds to nearest");
    }
}

std::string_view recordAt(std::string_view image, std::size_t index) {
    return image.substr(index * POINT_RECORD_SIZE, POINT_RECORD_SIZE);
}

std::string_view bytesOf(const PointRecord& record) {
    return {reinterpret_cast<const char*>(record.bytes), POINT_RECORD_SIZE};
}

// A command's rewrite: new road, chainage and offset, the rest as read.
PointRecord rewritten(PointRecord record) {
    checkRounding(record.x());
    checkRounding(record.y());
    record.setRoadNo(static_cast<std::int16_t>(~record.roadNo()));
    record.setChainage(roundToFloat(record.x()));
    record.setOffset(roundToFloat(record.y()));
    return record;
}

// After a failed write: every record of the file is its old or its new
// bytes but at most the one the failed write was in (a write that moved
// part of its bytes before the next one failed leaves that record torn;
// undo with the journal puts it back), and the fragment after the last
// record is as it was.
bool oldOrNewButOne(std::string_view now, std::string_view before, std::string_view after) {
    if (now.size() != before.size()) return false;
    const std::size_t records = before.size() / POINT_RECORD_SIZE;
    std::size_t torn = 0;
    for (std::size_t i = 0; i < records; ++i) {
        if (recordAt(now, i) != recordAt(before, i) && recordAt(now, i) != recordAt(after, i)) {
            ++torn;
        }
    }
    const std::size_t tail = records * POINT_RECORD_SIZE;
    return torn <= 1 && now.substr(tail) == before.substr(tail);
}

// The stop request of the walk: a plain function, as the programs' is.
struct StopRequest {
    std::size_t visited = 0;
    std::size_t before = 0;  // asked to end before this record
};
StopRequest stop;

bool stopRequested() {
    return stop.visited == stop.before;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t plan = in.byte();
    const unsigned stride = (plan & 7u) + 1;
    const bool rewrite = (plan & 8u) != 0;
    const bool journal = (plan & 16u) != 0;
    const bool writeBackEach = (plan & 32u) != 0;
    FaultyFileSystem faulty;
    faulty.readFailAt = in.u16();
    faulty.writeFailAt = in.u16();
    faulty.longest = in.byte();
    const std::uint16_t markEvery = in.byte() % 32 + 1;
    stop = StopRequest{0, in.byte()};
    const std::string_view original = in.rest();
    const std::size_t records = original.size() / POINT_RECORD_SIZE;

    const fuzz::TempFolder folder;
    const std::string path = folder.write("db.001", original);
    std::string expected(original);
    FileSystem* const real = setFileSystem(&faulty);
    PointDb db;
    fuzz::check(db.openPath(path, journal ? "Run Snap" : nullptr), "the database opens");
    PointRecord record;
    db.rewriteCurrent(record);  // nothing read yet: writes nothing

    PointDbSource source(db);
    unsigned marks = 0;
    PointWalk walk(
        source, [&] { ++marks; }, stopRequested);
    const PassEnd end = walk.pass(markEvery, [&](PointRecord& handed) {
        const std::size_t at = stop.visited++;
        fuzz::check(at < records, "only whole records are handed out");
        fuzz::check(bytesOf(handed) == recordAt(original, at), "records come in file order");
        if (rewrite && at % stride == 0) {
            const PointRecord changed = rewritten(handed);
            walk.rewrite(changed);
            expected.replace(at * POINT_RECORD_SIZE, POINT_RECORD_SIZE, bytesOf(changed));
            if (writeBackEach) walk.writeBack();
        }
    });
    const std::size_t read = stop.visited;
    switch (end) {
        case PassEnd::End:
            fuzz::check(read == records, "the walk ends after the last whole record");
            break;
        case PassEnd::ReadError:
            fuzz::check(faulty.readFailAt != 0, "a walk fails only at a failed read");
            break;
        case PassEnd::Stopped:
            fuzz::check(read == stop.before, "a walk stops where the program is to end");
            break;
        case PassEnd::WriteError:
            fuzz::check(faulty.writeFailAt != 0, "a write-back fails only at a failed write");
            break;
    }
    if (end != PassEnd::WriteError) {
        const std::size_t attempts = end == PassEnd::Stopped ? read : read + 1;
        fuzz::check(walk.readCount() == attempts, "every read attempt is counted, a stop is not");
        fuzz::check(marks == attempts / markEvery, "a mark at every step of read attempts");
    }
    if (end != PassEnd::Stopped) walk.rewrite(record);  // after the end or an error: nothing
    const bool closed = db.close();
    setFileSystem(real);

    const std::string now = folder.read("db.001");
    if (closed && end != PassEnd::WriteError) {
        fuzz::check(now == expected, "the rewrites change their records and nothing else");
    } else {
        fuzz::check(faulty.writeFailAt != 0, "a close fails only at a failed write");
        fuzz::check(oldOrNewButOne(now, original, expected),
                    "after a failed write every record is old or new but the one written");
    }
    if (journal) {
        const UndoResult undone = undoLastCommand(path);
        fuzz::check(undone.status != UndoStatus::Failed && undone.status != UndoStatus::Refused,
                    "the command's journal takes it back");
        fuzz::check(folder.read("db.001") == original, "undo gives back the file byte for byte");
    }
    return 0;
}
