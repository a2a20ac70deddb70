// The extended precision of the snap walk and its band test: a 64-bit
// significand, the x87 extended format's values and its rounding, on every
// platform, so that every platform snaps to the same chainages. On x86-64
// the processor's own; elsewhere, or when SURVEY_PORTABLE_EXTENDED is
// defined, integer arithmetic that gives the same bits.
#pragma once

#include "snap/extended_portable.h"

#if defined(__x86_64__) && !defined(SURVEY_PORTABLE_EXTENDED)
#include "snap/extended_x86_64.h"
using Extended = X87Extended;
#else
using Extended = PortableExtended;
#endif
