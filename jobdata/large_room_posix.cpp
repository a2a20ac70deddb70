// Large room on POSIX systems (see large_room.h): an anonymous mapping that
// starts on a large page's boundary and spans whole large pages, advised to
// be backed by them where the system knows the advice.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "jobdata/large_room.h"

namespace {

// The large page of x86-64 and of AArch64 with 4 KiB pages.
constexpr std::size_t LARGE_PAGE = std::size_t{2} << 20;
// The room's start before its first large page.
constexpr std::size_t SMALL_HEAD = std::size_t{1} << 20;

// The room's length: whole pages of the system. Its large pages are the
// whole ones inside; the rest is in small pages, so that no more is
// cleared than the area can reach.
std::size_t roundedUp(std::size_t bytes) {
    const long size = ::sysconf(_SC_PAGESIZE);
    const std::size_t page = size > 0 ? static_cast<std::size_t>(size) : 4096;
    return (bytes + page - 1) / page * page;
}

}  // namespace

void* takeLargeRoom(std::size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * LARGE_PAGE) return nullptr;
    const std::size_t length = roundedUp(bytes);
    // A large page's more than needed, so that the room can be placed
    // against a boundary of one; the parts before and after are given back.
    const std::size_t mapped = length + LARGE_PAGE;
    void* at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(at);
    // The first SMALL_HEAD bytes end on the boundary: an area that stays
    // as small as most commands keep it (ten thousand records) fills small
    // pages only, and a larger one is in large pages from there on.
    const std::uintptr_t boundary = (start + SMALL_HEAD + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
    const std::uintptr_t room = boundary - SMALL_HEAD;
    if (room > start) ::munmap(at, room - start);
    const std::uintptr_t end = start + mapped;
    if (end > room + length) ::munmap(reinterpret_cast<void*>(room + length), end - room - length);
#ifdef MADV_HUGEPAGE
    // Only advice: without it the room is the same, in small pages.
    ::madvise(reinterpret_cast<void*>(room), length, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(room);
}

void giveLargeRoomBack(void* room, std::size_t bytes) {
    if (room != nullptr) ::munmap(room, roundedUp(bytes));
}
