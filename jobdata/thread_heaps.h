// How the threads of parallel parts (parallel_parts.h) take their memory.
//
// A part's thread allocates little or nothing, but the C library may give
// each new thread a heap of its own at its first allocation or free (the
// thread's end frees its start-up state): reserving and trimming tens of
// megabytes of address space per thread, which the process's other
// threads wait for. runParts calls this before it starts the first thread,
// so that every thread shares the process's one heap.
#pragma once

void shareOneHeapAmongThreads();
