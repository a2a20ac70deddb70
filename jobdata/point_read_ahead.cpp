// The point database read ahead of a walk (see point_read_ahead.h).
#include "jobdata/point_read_ahead.h"

#include <fcntl.h>

#include <algorithm>
#include <vector>

#include "jobdata/file_system.h"
#include "jobdata/pointdb.h"

namespace {

constexpr std::size_t RECORD = POINT_RECORD_SIZE;

// Fills `into` from `offset`; false on a read error or an end before it.
bool readWhole(int fd, unsigned char* into, std::size_t count, long long offset) {
    FileSystem& fs = fileSystem();
    std::size_t got = 0;
    while (got < count) {
        const FsResult n =
            fs.pread(fd, into + got, count - got, offset + static_cast<long long>(got));
        if (!n.ok() || n.value == 0) return false;
        got += static_cast<std::size_t>(n.value);
    }
    return true;
}

}  // namespace

bool readRecordsAhead(const std::string& path, std::size_t leastRecords, const RecordsPiece& take) {
    FileSystem& fs = fileSystem();
    // As PointDb opens it: a FIFO cannot hang the read.
    const FsResult opened = fs.open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!opened.ok()) return false;
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    bool read = fs.fstat(fd, info).ok() && info.regular && info.size >= 0;
    const std::size_t records = read ? static_cast<std::size_t>(info.size) / RECORD : 0;
    read = read && records >= leastRecords;
    // Pieces of the walk's own size, in one buffer kept in the cache.
    std::vector<unsigned char> piece;
    for (std::size_t first = 0; read && first < records; first += POINT_READ_RECORDS) {
        const std::size_t count = std::min(POINT_READ_RECORDS, records - first);
        piece.resize(count * RECORD);
        read = readWhole(fd, piece.data(), piece.size(), static_cast<long long>(first * RECORD));
        read = read && take(records, first, piece.data(), count);
    }
    fs.close(fd);
    return read;
}
