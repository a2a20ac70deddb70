// Room for a command's few large areas (the changed records it keeps and
// their before-images: 5 MB each when every record of the largest database
// changes), taken whole from the system with the advice to back it with
// large pages where the platform has them. Filled record by record, such
// an area otherwise takes one page fault per 4 KiB (some 1,300 for each),
// which cost more than writing the same bytes to the page cache; with large
// pages it takes one per 2 MiB past its first megabyte, which stays in
// small pages so that a command that keeps a few thousand records clears
// no more than it fills. Untouched room costs nothing.
//
// One file per platform: large_room_posix.cpp (anonymous mappings, the
// large-page advice where the system takes it), large_room_windows.cpp
// (the ordinary heap).
#pragma once

#include <cstddef>
#include <new>

// At least `bytes` of room, or nullptr; given back with the same size.
void* takeLargeRoom(std::size_t bytes);
void giveLargeRoomBack(void* room, std::size_t bytes);

// Below this, room comes from the ordinary heap.
inline constexpr std::size_t LARGE_ROOM_FROM = std::size_t{1} << 20;

// An allocator for the vector or string of such an area: large room for a
// large capacity, the ordinary heap for the rest.
template <typename T>
struct LargeRoomAllocator {
    using value_type = T;
    LargeRoomAllocator() = default;
    template <typename U>
    LargeRoomAllocator(const LargeRoomAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < LARGE_ROOM_FROM) return static_cast<T*>(::operator new(bytes));
        void* room = takeLargeRoom(bytes);
        if (room == nullptr) throw std::bad_alloc();
        return static_cast<T*>(room);
    }
    void deallocate(T* at, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < LARGE_ROOM_FROM) {
            ::operator delete(at);
        } else {
            giveLargeRoomBack(at, bytes);
        }
    }
    template <typename U>
    bool operator==(const LargeRoomAllocator<U>&) const noexcept {
        return true;
    }
};
