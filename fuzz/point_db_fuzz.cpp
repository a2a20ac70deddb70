// The point database walk over any file bytes, with reads that come back
// short or fail once and writes that go through in pieces: the walk hands
// out the file's whole records in order, byte for byte, stops at the
// trailing fragment, a failed read or a stop request, counts its reads and
// marks its progress by them, and its rewrites change the records rewritten
// and nothing else in the file.
//
// Input: a byte of plan (bits 0-2: every how many records one is rewritten,
// bit 3: rewrite at all), a u16 naming the read that fails (0: none), a byte
// limiting the length of each read and write (0: none), a byte of the
// progress step (1..32), a byte naming the record before which the program
// is asked to end (none when past the last), then the file's bytes.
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

namespace {

// The real file system, with the faults a disk or a network file system
// may give: a read that fails, reads and writes that move fewer bytes.
class FaultyFileSystem : public PosixFileSystem {
public:
    unsigned failAt = 0;      // this read fails with EIO
    std::size_t longest = 0;  // each read and write moves at most this many bytes

    FsResult pread(int fd, void* into, std::size_t count, long long offset) override {
        if (++reads_ == failAt) return FsResult::failure(EIO);
        return PosixFileSystem::pread(fd, into, limited(count), offset);
    }
    FsResult pwrite(int fd, const void* from, std::size_t count, long long offset) override {
        return PosixFileSystem::pwrite(fd, from, limited(count), offset);
    }

private:
    unsigned reads_ = 0;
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
    FaultyFileSystem faulty;
    faulty.failAt = in.u16();
    faulty.longest = in.byte();
    const std::uint16_t markEvery = in.byte() % 32 + 1;
    stop = StopRequest{0, in.byte()};
    const std::string_view original = in.rest();
    const std::size_t records = original.size() / POINT_RECORD_SIZE;

    fuzz::TempFile file(original);
    std::string expected(original);
    FileSystem* const real = setFileSystem(&faulty);
    PointDb db;
    fuzz::check(db.openPath(file.path()), "the database opens");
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
        }
    });
    const std::size_t read = stop.visited;
    switch (end) {
        case PassEnd::End:
            fuzz::check(read == records, "the walk ends after the last whole record");
            break;
        case PassEnd::ReadError:
            fuzz::check(faulty.failAt != 0, "a walk fails only at a failed read");
            break;
        case PassEnd::Stopped:
            fuzz::check(read == stop.before, "a walk stops where the program is to end");
            break;
        case PassEnd::WriteError:
            fuzz::check(false, "short writes are completed, never a failed write-back");
            break;
    }
    const std::size_t attempts = end == PassEnd::Stopped ? read : read + 1;
    fuzz::check(walk.readCount() == attempts, "every read attempt is counted, a stop is not");
    fuzz::check(marks == attempts / markEvery, "a mark at every step of read attempts");
    if (end != PassEnd::Stopped) walk.rewrite(record);  // after the end or an error: nothing

    setFileSystem(real);
    db.rewind();
    std::size_t again = 0;
    while (db.readNext(record) == ReadOutcome::Record) {
        fuzz::check(bytesOf(record) == recordAt(expected, again), "a new walk reads the rewrites");
        ++again;
    }
    fuzz::check(again == records, "a new walk reads every whole record");
    db.close();
    fuzz::check(file.contents() == expected,
                "the rewrites change their records and nothing else in the file");
    return 0;
}
