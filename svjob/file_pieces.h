// A file read a piece at a time, so that what svjob reads holds only a
// piece in memory however large the file is.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace svjob {

inline constexpr std::size_t FILE_PIECE_BYTES = 64 * 1024;

enum class PiecesRead { Done, Stopped, TooLarge, Failed };

// Hands the file's bytes to `take` a piece after another until the end or
// until `take` gives false (Stopped). A file of more than `maxBytes` is
// TooLarge: a regular one before anything is read, another (a pipe) once
// that much has come. Failed has the errno text in `error`.
PiecesRead readFileInPieces(const std::string& path, std::size_t maxBytes,
                            const std::function<bool(std::string_view)>& take, std::string& error);

// The same reading, but a regular file's pieces are read one after
// another into `whole` (room for its size taken once, no piece copied)
// and none goes to `take`; `gathered` says so. `whole` then holds what
// came before the outcome, whatever it is. Other files (a pipe) go to
// `take` as they come.
PiecesRead readFileGathered(const std::string& path, std::size_t maxBytes,
                            const std::function<bool(std::string_view)>& take, std::string& whole,
                            bool& gathered, std::string& error);

}  // namespace svjob
