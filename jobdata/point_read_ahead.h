// The point database read ahead of a walk: its whole records from the
// first on, a piece at a time, so that a command can work out in parallel
// parts what it will do with each record before its walk reads them.
//
// Only a help to the walk, never in its place: the walk reads every record
// anew, and the command takes what it worked out only for a record that
// still holds what was read ahead. So the file may change in between, and
// a file that cannot be read ahead leaves everything to the walk.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Records [first, first + count) of the `records` the file holds, their
// bytes one after the other (POINT_RECORD_SIZE each). False: read no more.
using RecordsPiece = std::function<bool(std::size_t records, std::size_t first,
                                        const unsigned char* bytes, std::size_t count)>;

// Hands `take` the whole records of the regular file at `path`, as many as
// it held when opened (a trailing fragment is left out, as by PointDb),
// when they are at least `leastRecords`. False when they are fewer, the
// file is no regular file or cannot be read to that end, or `take` asked
// for no more (what was handed out before stays what the file held).
bool readRecordsAhead(const std::string& path, std::size_t leastRecords, const RecordsPiece& take);
