// The lot file read through the library's file system, as the parser asks.
#include "jobdata/lot_file_import.h"

#include <fcntl.h>

#include "jobdata/file_system.h"

namespace {

class DescriptorBytes : public LotByteSource {
public:
    DescriptorBytes(FileSystem& fs, int fd) : fs_(fs), fd_(fd) {}
    long long read(char* into, std::size_t count) override {
        const FsResult got = fs_.read(fd_, into, count);
        return got.ok() ? got.value : -1;
    }

private:
    FileSystem& fs_;
    int fd_;
};

}  // namespace

LotFileStatus importLotFile(const std::string& path, std::int32_t maxRecords,
                            const std::function<void(const std::string&)>& tell,
                            LotImport& import) {
    FileSystem& fs = fileSystem();
    // Without blocking: a FIFO of that name must not hang the command.
    const FsResult opened = fs.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (!opened.ok()) return LotFileStatus::CannotOpen;
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    if (!fs.fstat(fd, info).ok() || !info.regular) {
        fs.close(fd);
        return LotFileStatus::CannotOpen;
    }
    DescriptorBytes bytes(fs, fd);
    LotReads reads(bytes);
    import = parseLot(reads, maxRecords, tell);
    fs.close(fd);
    return reads.failed() ? LotFileStatus::ReadFailed : LotFileStatus::Read;
}
