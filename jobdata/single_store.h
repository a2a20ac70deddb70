// One store instruction of STORE_BYTES bytes, for the mapped write-back
// (see mapped_writes.h): a signal is taken between two instructions, never
// inside one, so bytes put by it are all in the file or none are.
//
// One small file per processor issues the instruction
// (single_store_x86_64.cpp, single_store_aarch64.cpp); every other build
// takes single_store_portable.cpp, which has none, and its records go by
// positioned writes (the journal covers a record cut by a kill there).
#pragma once

#include <cstddef>

// The bytes one store instruction puts.
inline constexpr std::size_t STORE_BYTES = 16;

// Whether this build has the instruction.
extern const bool SINGLE_STORE_AVAILABLE;
// Whether a store may cross a page boundary and stay whole: false where a
// fault on the second page may leave the first page's part written.
extern const bool SINGLE_STORE_CROSSES_PAGES;

// Puts the STORE_BYTES bytes at `from` to `to` with one instruction. Only
// called where SINGLE_STORE_AVAILABLE.
void storeInOneInstruction(unsigned char* to, const unsigned char* from);
