// No folding where no processor-specific code is built (see crc32_fold.h):
// the tables do the whole CRC.
#include "jobdata/crc32_fold.h"

#if !defined(__x86_64__) && !(defined(__aarch64__) && !defined(__AARCH64EB__))

namespace kyt {

std::span<const CrcFold> crcFolds() {
    return {};
}

}  // namespace kyt

#endif
