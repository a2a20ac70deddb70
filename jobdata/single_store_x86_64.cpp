// The single 16-byte store on x86-64: movdqu. A store across a page
// boundary is done whole or not at all, a fault on either page included.
#include <emmintrin.h>

#include "jobdata/single_store.h"

const bool SINGLE_STORE_AVAILABLE = true;
const bool SINGLE_STORE_CROSSES_PAGES = true;

// In assembly, so that no compiler splits the store.
void storeInOneInstruction(unsigned char* to, const unsigned char* from) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    auto* window = reinterpret_cast<unsigned char(*)[STORE_BYTES]>(to);
    asm volatile("movdqu %1, %0" : "=m"(*window) : "x"(bytes));
}
