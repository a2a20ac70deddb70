// How each program keeps its objects alive for the whole run.
//
// A program puts its table-library objects in one struct, in the order they
// are to be built. ProgramState holds it in static storage: create() builds
// the members in that order, destroy() tears them down in the reverse order,
// once, and the language never does (the program decides when at exit they
// go, before anything they use). Objects that are only made once the road
// is chosen live the same way, in a state of their own. A ProgramState is
// constant-initialised (declare it constinit), so it is ready before any
// dynamic initialiser runs.
#pragma once

#include <cstdlib>
#include <new>

template <typename Objects>
class ProgramState {
public:
    constexpr ProgramState() = default;

    // Builds the objects; a second call gives the same objects.
    Objects& create() {
        if (!alive_) {
            ::new (static_cast<void*>(storage_)) Objects;
            alive_ = true;
        }
        return get();
    }

    // Builds the objects and registers `destroyGlobals`, the program's
    // routine that destroys them, with atexit right after.
    Objects& createGlobals(void (*destroyGlobals)()) {
        Objects& objects = create();
        std::atexit(destroyGlobals);
        return objects;
    }

    void destroy() {
        if (!alive_) return;
        alive_ = false;
        get().~Objects();
    }

    bool alive() const { return alive_; }
    // Only while alive.
    Objects& get() { return *std::launder(reinterpret_cast<Objects*>(storage_)); }

private:
    alignas(Objects) unsigned char storage_[sizeof(Objects)] = {};
    bool alive_ = false;
};
