// The point database walk over any file bytes, with reads that come back
// short or fail once and writes that go through in pieces: the walk hands
// out the file's whole records in order, byte for byte, stops at the
// trailing fragment, and its rewrites change the records rewritten and
// nothing else in the file.
//
// Input: a byte of plan (bits 0-2: every how many records one is rewritten,
// bit 3: rewrite at all), a u16 naming the read that fails (0: none), a byte
// limiting the length of each read and write (0: none), then the file's
// bytes.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "fuzz/temp_file.h"
#include "jobdata/file_system.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t plan = in.byte();
    const unsigned stride = (plan & 7u) + 1;
    const bool rewrite = (plan & 8u) != 0;
    FaultyFileSystem faulty;
    faulty.failAt = in.u16();
    faulty.longest = in.byte();
    const std::string_view original = in.rest();
    const std::size_t records = original.size() / POINT_RECORD_SIZE;

    fuzz::TempFile file(original);
    std::string expected(original);
    FileSystem* const real = setFileSystem(&faulty);
    PointDb db;
    fuzz::check(db.openPath(file.path()), "the database opens");
    PointRecord record;
    db.rewriteCurrent(record);  // nothing read yet: writes nothing

    std::size_t read = 0;
    ReadOutcome outcome;
    while ((outcome = db.readNext(record)) == ReadOutcome::Record) {
        fuzz::check(read < records, "only whole records are handed out");
        fuzz::check(bytesOf(record) == recordAt(original, read), "records come in file order");
        if (rewrite && read % stride == 0) {
            const PointRecord changed = rewritten(record);
            db.rewriteCurrent(changed);
            expected.replace(read * POINT_RECORD_SIZE, POINT_RECORD_SIZE, bytesOf(changed));
        }
        ++read;
    }
    fuzz::check(outcome == ReadOutcome::End ? read == records : faulty.failAt != 0,
                "the walk ends after the last whole record, or at a failed read");
    db.rewriteCurrent(record);  // after the end or an error: writes nothing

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
