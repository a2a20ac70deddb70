// The programs' state: objects built in the order of their struct, torn
// down in the reverse order by destroy() only, once.
#include "common/program_state.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

std::string events;

template <char NAME>
struct Noted {
    Noted() { events += std::string("+") + NAME; }
    ~Noted() { events += std::string("-") + NAME; }
};

struct Objects {
    Noted<'a'> layout;
    Noted<'b'> table;
    Noted<'c'> editor;
};

TEST(ProgramState, BuildsInOrderAndDestroysInReverseOnce) {
    events.clear();
    ProgramState<Objects> state;
    EXPECT_FALSE(state.alive());
    Objects& objects = state.create();
    EXPECT_EQ(&state.create(), &objects);  // the same objects, not built again
    EXPECT_TRUE(state.alive());
    EXPECT_EQ(events, "+a+b+c");
    state.destroy();
    state.destroy();
    EXPECT_FALSE(state.alive());
    EXPECT_EQ(events, "+a+b+c-c-b-a");
}

TEST(ProgramState, TheLanguageNeverDestroysIt) {
    // Trivially destructible: a static one is not torn down at exit behind
    // the program's back, and it is ready before any dynamic initialiser.
    static_assert(std::is_trivially_destructible_v<ProgramState<Objects>>);
    events.clear();
    {
        ProgramState<Objects> state;
        state.create();
    }
    EXPECT_EQ(events, "+a+b+c");
}

}  // namespace
