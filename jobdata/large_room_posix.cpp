// Large room on POSIX systems (see large_room.h): an anonymous mapping that
// starts on a large page's boundary and spans whole large pages, advised to
// be backed by them where the system knows the advice.
#include <sys/mman.h>

#include <cstdint>

#include "jobdata/large_room.h"

namespace {

// The large page of x86-64 and of AArch64 with 4 KiB pages.
constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;

std::size_t roundedUp(std::size_t bytes) {
    return (bytes + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
}

}  // namespace

void* takeLargeRoom(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * LARGE_PAGE) return nullptr;
    const std::size_t length = roundedUp(bytes);
    // A large page's more than needed, so that the room can start on its
    // boundary; the parts before and after are given back at once.
    const std::size_t mapped = length + LARGE_PAGE;
    void* at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    const std::uintptr_t aligned = (start + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
    if (aligned > start) ::munmap(at, aligned - start);
    const std::uintptr_t end = start + mapped;
    if (end > aligned + length)
        ::munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
    void* room = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Only advice: without it the room is the same, in small pages.
    ::madvise(room, length, MADV_HUGEPAGE);
#endif
    return room;
}

void giveLargeRoomBack(void* room, std::size_t bytes) {
    if (room != nullptr) ::munmap(room, roundedUp(bytes));
}
