// Large room on Windows (see large_room.h): the ordinary heap. Large pages
// there need a privilege users do not have.
#include <new>

#include "jobdata/large_room.h"

void* takeLargeRoom(std::size_t bytes) {
    return ::operator new(bytes, std::nothrow);
}

void giveLargeRoomBack(void* room, std::size_t) {
    ::operator delete(room);
}
