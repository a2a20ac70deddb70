// The threads' heaps on Windows (see thread_heaps.h): the process heap is
// shared by every thread already.
#include "jobdata/thread_heaps.h"

void shareOneHeapAmongThreads() {}
