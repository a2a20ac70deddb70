// The write, read and folder sync loops, and a new file's mode (see file_io.h).
#include "jobdata/file_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

// A write may take fewer bytes than asked, so what was taken is dropped from the front and the
// rest tried again; an empty buffer gives 0 without a call.
int writeAll(FileSystem& fs, int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const FsResult put = fs.write(fd, bytes.data(), bytes.size());
        if (!put.ok()) return put.error;
        if (put.value <= 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(put.value));
    }
    return 0;
}

int pwriteAll(FileSystem& fs, int fd, const void* from, std::size_t count, long long offset) {
    const auto* bytes = static_cast<const unsigned char*>(from);
    std::size_t done = 0;
    while (done < count) {
        // The offset advances with `done`, so a short write resumes where it stopped.
        const FsResult n =
            fs.pwrite(fd, bytes + done, count - done, offset + static_cast<long long>(done));
        if (!n.ok()) return n.error;
        if (n.value <= 0) return ENOSPC;
        done += static_cast<std::size_t>(n.value);
    }
    return 0;
}

int readToEnd(FileSystem& fs, int fd, std::string& bytes, std::size_t limit) {
    // Room for the whole file at once, as its size says now.
    FileInfo info;
    // The size only guides the reservation: if fstat fails, reading goes on regardless.
    if (fs.fstat(fd, info).ok() && info.size > 0) {
        bytes.reserve(bytes.size() + std::min(limit, static_cast<std::size_t>(info.size)));
    }
    // Bytes already held count against the limit: 30 held of 100 leave 70, and 120 held leave 0
    // instead of wrapping round.
    return readPiecesToEnd(
        fs, fd, [&](std::string_view piece) { bytes.append(piece); },
        limit - std::min(limit, bytes.size()));
}

int readPiecesToEnd(FileSystem& fs, int fd, const std::function<void(std::string_view)>& take,
                    std::size_t limit) {
    char chunk[65536];
    std::size_t total = 0;
    for (;;) {
        const FsResult got = fs.read(fd, chunk, sizeof chunk);
        if (!got.ok()) return got.error;
        if (got.value == 0) return 0;
        const auto count = static_cast<std::size_t>(got.value);
        // Tested before `take`, so the piece that would pass the limit is not handed over; `total`
        // never exceeds `limit`, so the subtraction cannot wrap.
        if (count > limit - total) return EFBIG;
        total += count;
        take(std::string_view(chunk, count));
    }
}

int syncDirectoryOf(FileSystem& fs, const std::string& path) {
    const FsResult folder = fs.openDirectory(directoryOf(path));
    if (!folder.ok()) return folder.error;
    const int fd = static_cast<int>(folder.value);
    const int error = fs.fsync(fd).error;
    fs.close(fd);
    return error;
}

mode_t newFileMode() {
    // umask is read only by setting it, hence the second call to restore it; a mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
