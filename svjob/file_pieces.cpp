// Reading a file a piece at a time.
#include "svjob/file_pieces.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace svjob {

PiecesRead readFileInPieces(const std::string& path, std::size_t maxBytes,
                            const std::function<bool(std::string_view)>& take, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return PiecesRead::Failed;
    }
    struct stat st;
    PiecesRead outcome = PiecesRead::Done;
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
        outcome = PiecesRead::Failed;
    } else if (S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        outcome = PiecesRead::Failed;
    } else if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > maxBytes) {
        outcome = PiecesRead::TooLarge;
    }
    std::vector<char> piece(FILE_PIECE_BYTES);
    std::size_t total = 0;
    while (outcome == PiecesRead::Done) {
        const ssize_t got = ::read(fd, piece.data(), piece.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            outcome = PiecesRead::Failed;
        } else if (got == 0) {
            break;
        } else if ((total += static_cast<std::size_t>(got)) > maxBytes) {
            outcome = PiecesRead::TooLarge;
        } else if (!take(std::string_view(piece.data(), static_cast<std::size_t>(got)))) {
            outcome = PiecesRead::Stopped;
        }
    }
    ::close(fd);
    return outcome;
}

}  // namespace svjob
