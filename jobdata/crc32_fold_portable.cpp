// No folding where no processor-specific code is built (see crc32_fold.h):
// the tables do the whole CRC.
#include "jobdata/crc32_fold.h"

#if !defined(__x86_64__)

namespace kyt {

bool crcFoldAvailable() {
    return false;
}

std::uint32_t crcFold(std::uint32_t c, const char*, std::size_t) {
    return c;
}

}  // namespace kyt

#endif
