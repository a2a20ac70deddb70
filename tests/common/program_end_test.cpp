// The end routine: endProgram runs the registered routine, and ends the
// program with status 0 without one or when a routine comes back.
#include "common/program_end.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(ProgramEndTest, RunsTheRegisteredRoutine) {
    EXPECT_EXIT(
        {
            setEndRoutine([] { _exit(5); });
            endProgram();
        },
        ::testing::ExitedWithCode(5), "");
}

TEST(ProgramEndTest, ExitsWithZeroWithoutARoutine) {
    EXPECT_EXIT(
        {
            setEndRoutine(nullptr);
            endProgram();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProgramEndTest, ExitsWithZeroWhenTheRoutineReturns) {
    EXPECT_EXIT(
        {
            setEndRoutine([] {});
            endProgram();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
