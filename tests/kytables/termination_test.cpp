// Requests to end the program: the first one is the one the program ends
// by, whatever signals follow it. Each case runs in a process of its own,
// as a request stays for the life of the process.
#include "kytables/termination.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace kyt {
namespace {

TEST(TerminationDeathTest, ALaterRequestKeepsTheFirst) {
    EXPECT_EXIT(
        {
            requestTermination(SIGHUP);
            requestTermination(SIGTERM);
            std::_Exit(terminationRequested() ? terminationSignal() : 0);
        },
        ::testing::ExitedWithCode(SIGHUP), "");
}

// The same through the handlers: a hangup, then a SIGTERM while the save
// of the first request would still run.
TEST(TerminationDeathTest, ALaterSignalKeepsTheFirst) {
    EXPECT_EXIT(
        {
            installTerminationHandlers();
            std::raise(SIGUSR1);
            std::raise(SIGTERM);
            std::_Exit(terminationSignal());
        },
        ::testing::ExitedWithCode(SIGUSR1), "");
}

}  // namespace
}  // namespace kyt
