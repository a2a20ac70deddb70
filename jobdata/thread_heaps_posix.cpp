// The threads' heaps with the GNU C library (see thread_heaps.h); other C
// libraries keep their own way.
#include "jobdata/thread_heaps.h"

// Any header of the C library says which it is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void shareOneHeapAmongThreads() {
#if defined(__GLIBC__)
    // Threads still keep their own cache of small blocks, taken without a
    // lock; only what it cannot give waits for the one heap.
    mallopt(M_ARENA_MAX, 1);
#endif
}
