// Work over many records split into contiguous parts that run at once, one
// thread each, the calling thread taking the first.
//
// A command's per-record computation (a section's geometry, a snap walk, a
// number's text) depends only on the record and on what the command read
// before, so its parts can run on the processor's other cores while the
// results stay exactly those of one thread: each part writes only its own
// results, and the caller takes them in record order once all parts are
// done. Where no thread can be started, the calling thread does that part
// itself. Callers join every part before anything that must be the
// process's only thread (the mapped stores of the write-back).
#pragma once

#include <cstddef>
#include <exception>
#include <functional>

// One part of the work: its number (0 first) and the items [begin, end).
using PartWork = std::function<void(std::size_t part, std::size_t begin, std::size_t end)>;

// How many parts `items` are split into: at most the processor's cores
// (SURVEY_THREADS, when set to 1 to 64, says otherwise), at most 16, and
// none smaller than `leastPerPart` items; at least 1.
std::size_t partsFor(std::size_t items, std::size_t leastPerPart);

// Where part `part` of `parts` begins: items spread as evenly as they go.
std::size_t partBegin(std::size_t items, std::size_t parts, std::size_t part);

// Runs work on each of `parts` parts of [0, items) and returns when all are
// done. An exception a part throws (out of memory) is thrown again here,
// on the calling thread, after every part has ended: the first part's
// first, so that what the caller sees does not depend on timing.
void runParts(std::size_t items, std::size_t parts, const PartWork& work);

// Runs work(block) once for every block of [0, blocks) on `parts` parts,
// each part taking the next block not yet taken, so that a part whose thread
// gets no core at once leaves its share to the others. Failures as
// runParts.
void runBlocksInTurn(std::size_t blocks, std::size_t parts,
                     const std::function<void(std::size_t block)>& work);
