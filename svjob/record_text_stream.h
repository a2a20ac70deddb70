// A point file's records as text, some characters per record, written in
// record order as the file is read. The calling thread reads the pieces
// into a few slots and writes their texts in order; the other parts, on the
// processor's other cores, make the text of any piece read and not yet
// taken, and so does the calling thread whenever the piece it writes next
// is not made yet. A part whose thread gets no core on a loaded machine
// takes no piece, and the text is the same whichever part made each piece.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "jobdata/pointdb.h"

namespace svjob {

// Reads the next piece into `piece` (room for STREAM_RECORDS records):
// how many records it holds, fewer only at the end (0 there, or after a
// failed read). Called on the calling thread only.
using ReadPiece = std::function<std::size_t(PointRecord* piece)>;
// Writes the text of `records` at `at` (room for `recordRoom` characters
// each, as streamRecordText is given) and returns its end. Called on any part's thread: it depends
// on nothing but the records, and throws nothing.
using PutRecordsText = std::function<char*(char* at, std::span<const PointRecord> records)>;
// Takes the text of the next piece, in record order, on the calling thread.
using TakeText = std::function<void(std::string_view text)>;

// Reads pieces until one holds fewer than STREAM_RECORDS records, and takes
// the text of each piece that held any. `parts` (see partsFor) make text,
// the calling thread one of them.
void streamRecordText(std::size_t parts, std::size_t recordRoom, const ReadPiece& read,
                      const PutRecordsText& put, const TakeText& take);

}  // namespace svjob
