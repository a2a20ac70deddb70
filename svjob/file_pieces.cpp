// Reading a file a piece at a time.
#include "svjob/file_pieces.h"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "jobdata/file_system.h"

namespace svjob {

PiecesRead readFileInPieces(const std::string& path, std::size_t maxBytes,
                            const std::function<bool(std::string_view)>& take, std::string& error) {
    FileSystem& fs = fileSystem();
    const FsResult opened = fs.open(path, O_RDONLY | O_CLOEXEC);
    if (!opened.ok()) {
        error = errorText(opened.error);
        return PiecesRead::Failed;
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    PiecesRead outcome = PiecesRead::Done;
    if (const FsResult known = fs.fstat(fd, info); !known.ok()) {
        error = errorText(known.error);
        outcome = PiecesRead::Failed;
    } else if (info.directory) {
        error = errorText(EISDIR);
        outcome = PiecesRead::Failed;
    } else if (info.regular && static_cast<unsigned long long>(info.size) > maxBytes) {
        outcome = PiecesRead::TooLarge;
    }
    std::vector<char> piece(FILE_PIECE_BYTES);
    std::size_t total = 0;
    while (outcome == PiecesRead::Done) {
        const FsResult got = fs.read(fd, piece.data(), piece.size());
        if (!got.ok()) {
            error = errorText(got.error);
            outcome = PiecesRead::Failed;
        } else if (got.value == 0) {
            break;
        } else if ((total += static_cast<std::size_t>(got.value)) > maxBytes) {
            outcome = PiecesRead::TooLarge;
        } else if (!take(std::string_view(piece.data(), static_cast<std::size_t>(got.value)))) {
            outcome = PiecesRead::Stopped;
        }
    }
    fs.close(fd);
    return outcome;
}

}  // namespace svjob
