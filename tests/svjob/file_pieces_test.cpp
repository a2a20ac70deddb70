// A file read a piece at a time through the file system seam: the pieces
// and their order, the bound on its size, and the failures told.
#include "svjob/file_pieces.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/support/memory_file_system.h"

namespace {

using testjob::FsCall;

TEST(FilePieces, AFileIsHandedOverAPieceAtATimeWithinItsBound) {
    const std::string big(svjob::FILE_PIECE_BYTES * 2 + 5, 'p');
    const struct {
        const char* name;
        std::string bytes;  // of points.csv; none when empty
        std::size_t maxBytes;
        int readFault;  // errno of the second read, 0 for none
        svjob::PiecesRead outcome;
        int pieces;
        const char* error;
    } cases[] = {
        {"three pieces", big, big.size(), 0, svjob::PiecesRead::Done, 3, ""},
        {"too large before a read", big, big.size() - 1, 0, svjob::PiecesRead::TooLarge, 0, ""},
        {"a read that fails", big, big.size(), EIO, svjob::PiecesRead::Failed, 1,
         "Input/output error"},
        {"missing", "", 100, 0, svjob::PiecesRead::Failed, 0, "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testjob::MemoryFileSystem disk;
        testjob::ScopedFileSystem onDisk(disk);
        if (!c.bytes.empty()) disk.setFile("points.csv", c.bytes);
        if (c.readFault != 0) disk.failCall(FsCall::Read, c.readFault, 2);
        std::string read, error;
        int pieces = 0;
        const svjob::PiecesRead outcome = svjob::readFileInPieces(
            "points.csv", c.maxBytes,
            [&](std::string_view piece) {
                ++pieces;
                read.append(piece);
                return true;
            },
            error);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_EQ(error, c.error);
        // Every byte once, in order; nothing read of a file refused for its size.
        EXPECT_EQ(read.size(), outcome == svjob::PiecesRead::Done
                                   ? c.bytes.size()
                                   : pieces * svjob::FILE_PIECE_BYTES);
        if (outcome == svjob::PiecesRead::TooLarge) {
            EXPECT_EQ(disk.calls(FsCall::Read), 0);
        }
        EXPECT_EQ(disk.openDescriptors(), 0);
    }
}

// A regular file is gathered whole, no piece handed over: what came before
// a failure is kept, nothing of a file refused for its size is read.
TEST(FilePieces, ARegularFileIsGatheredWholeUpToItsOutcome) {
    const std::string big(svjob::FILE_PIECE_BYTES * 2 + 5, 'g');
    const struct {
        const char* name;
        std::size_t maxBytes;
        int readFault;  // errno of the second read, 0 for none
        svjob::PiecesRead outcome;
        std::size_t gathered;
    } cases[] = {
        {"all of it", big.size(), 0, svjob::PiecesRead::Done, big.size()},
        {"a read that fails", big.size(), EIO, svjob::PiecesRead::Failed, svjob::FILE_PIECE_BYTES},
        {"too large before a read", big.size() - 1, 0, svjob::PiecesRead::TooLarge, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testjob::MemoryFileSystem disk;
        testjob::ScopedFileSystem onDisk(disk);
        disk.setFile("points.csv", big);
        if (c.readFault != 0) disk.failCall(FsCall::Read, c.readFault, 2);
        std::string whole = "left from before", error;
        bool gathered = false;
        int pieces = 0;
        const svjob::PiecesRead outcome = svjob::readFileGathered(
            "points.csv", c.maxBytes,
            [&](std::string_view) {
                ++pieces;
                return true;
            },
            whole, gathered, error);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(pieces, 0);
        if (outcome != svjob::PiecesRead::TooLarge) {
            EXPECT_TRUE(gathered);
            EXPECT_EQ(whole, big.substr(0, c.gathered));
        }
        EXPECT_EQ(disk.openDescriptors(), 0);
    }
}

}  // namespace
