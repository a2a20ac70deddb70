// Reading a file a piece at a time.
#include "svjob/file_pieces.h"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "jobdata/file_system.h"

namespace svjob {

namespace {

// Reads as readFileGathered, gathering only where `whole` is given.
PiecesRead readPieces(const std::string& path, std::size_t maxBytes,
                      const std::function<bool(std::string_view)>& take, std::string* whole,
                      bool& gathered, std::string& error) {
    // Set before anything can fail: on false the caller knows that `whole` was not written.
    gathered = false;
    FileSystem& fs = fileSystem();
    const FsResult opened = fs.open(path, O_RDONLY | O_CLOEXEC);
    if (!opened.ok()) {
        error = errorText(opened.error);
        return PiecesRead::Failed;
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    PiecesRead outcome = PiecesRead::Done;
    // From here on a problem is kept in outcome and not returned at once, so that the one close at
    // the end is reached.
    if (const FsResult known = fs.fstat(fd, info); !known.ok()) {
        error = errorText(known.error);
        outcome = PiecesRead::Failed;
    } else if (info.directory) {
        error = errorText(EISDIR);
        outcome = PiecesRead::Failed;
    } else if (info.regular && static_cast<unsigned long long>(info.size) > maxBytes) {
        outcome = PiecesRead::TooLarge;
    }
    std::vector<char> own;
    if (whole != nullptr && info.regular && outcome == PiecesRead::Done) {
        gathered = true;
        whole->clear();
        // Its size and a piece more, for the read that finds the end.
        whole->resize(static_cast<std::size_t>(info.size) + FILE_PIECE_BYTES);
    } else {
        own.resize(FILE_PIECE_BYTES);
    }
    std::size_t total = 0;
    while (outcome == PiecesRead::Done) {
        // Each read asks for a full piece, so that much room must be left behind total. For a
        // 100000-byte file `whole` starts at 165536 bytes; after reads of 65536 and 34464 there
        // are 65536 left, enough for the read that finds the end.
        if (gathered && whole->size() - total < FILE_PIECE_BYTES) {
            whole->resize(total + FILE_PIECE_BYTES);  // a file that grew meanwhile
        }
        // Worked out anew each time, as a resize may move the text.
        char* into = gathered ? whole->data() + total : own.data();
        const FsResult got = fs.read(fd, into, FILE_PIECE_BYTES);
        if (!got.ok()) {
            error = errorText(got.error);
            outcome = PiecesRead::Failed;
        } else if (got.value == 0) {
            break;
        } else if (const auto count = static_cast<std::size_t>(got.value);
                   total + count > maxBytes) {
            // The piece that passes the limit is neither counted nor handed on, but take may have
            // had the ones before it. A total of just maxBytes is allowed.
            outcome = PiecesRead::TooLarge;
        } else {
            total += count;
            if (!gathered && !take(std::string_view(into, count))) outcome = PiecesRead::Stopped;
        }
    }
    // Cuts off the room not read into, also after a failure.
    if (gathered) whole->resize(total);
    fs.close(fd);
    return outcome;
}

}  // namespace

PiecesRead readFileInPieces(const std::string& path, std::size_t maxBytes,
                            const std::function<bool(std::string_view)>& take, std::string& error) {
    bool gathered = false;
    // With no `whole` nothing is gathered, so the pieces go to take and the flag is not needed.
    return readPieces(path, maxBytes, take, nullptr, gathered, error);
}

PiecesRead readFileGathered(const std::string& path, std::size_t maxBytes,
                            const std::function<bool(std::string_view)>& take, std::string& whole,
                            bool& gathered, std::string& error) {
    return readPieces(path, maxBytes, take, &whole, gathered, error);
}

}  // namespace svjob
