// The CRC-32 through the CRC32 instructions of ARMv8 (see crc32_fold.h),
// whose polynomial is the same 0xEDB88320, on little-endian AArch64 where
// the processor has them (optional before ARMv8.1). The whole file is empty
// elsewhere.
#include "jobdata/crc32_fold.h"

#if defined(__aarch64__) && !defined(__AARCH64EB__)

#include <arm_acle.h>

#include <cstring>

#if defined(__linux__)
#include <sys/auxv.h>
#endif

namespace kyt {
namespace {

// Eight bytes an instruction, the last few one to four at a time: the
// whole stretch.
__attribute__((target("+crc"))) std::size_t carryByInstructions(std::uint32_t& c, const char* at,
                                                                std::size_t length) {
    std::uint32_t running = c;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, at + i, sizeof word);
        running = __crc32d(running, word);
    }
    if (i + 4 <= length) {
        std::uint32_t word;
        std::memcpy(&word, at + i, sizeof word);
        running = __crc32w(running, word);
        i += 4;
    }
    for (; i < length; ++i) running = __crc32b(running, static_cast<std::uint8_t>(at[i]));
    c = running;
    return length;
}

bool hasCrcInstructions() {
#if defined(__ARM_FEATURE_CRC32)
    return true;
#elif defined(__linux__)
    return (getauxval(AT_HWCAP) & HWCAP_CRC32) != 0;
#else
    return false;
#endif
}

constexpr CrcFold BY_INSTRUCTIONS{"CRC32 instructions", carryByInstructions};

}  // namespace

std::span<const CrcFold> crcFolds() {
    static const bool has = hasCrcInstructions();
    return has ? std::span<const CrcFold>(&BY_INSTRUCTIONS, 1) : std::span<const CrcFold>();
}

}  // namespace kyt

#endif
