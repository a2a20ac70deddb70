// The single 16-byte store on AArch64: str of a q register. An unaligned
// store across a page boundary may be left half done when the second page
// faults, so a store is never made across one here.
#include <cstring>

#include "jobdata/single_store.h"

const bool SINGLE_STORE_AVAILABLE = true;
const bool SINGLE_STORE_CROSSES_PAGES = false;

// In assembly, so that no compiler splits the store.
void storeInOneInstruction(unsigned char* to, const unsigned char* from) {
    using Bytes = unsigned char __attribute__((vector_size(STORE_BYTES)));
    Bytes bytes;
    std::memcpy(&bytes, from, STORE_BYTES);
    auto* window = reinterpret_cast<unsigned char(*)[STORE_BYTES]>(to);
    asm volatile("str %q1, %0" : "=m"(*window) : "w"(bytes));
}
