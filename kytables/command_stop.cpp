// Stopping a command from the keyboard (see command_stop.h), and the slow
// disk that the terminal tests stop a command on.
#include "kytables/command_stop.h"

#include "kytables/termination.h"
#include "kytables/ui.h"

#ifdef SURVEY_TEST_HOOKS
#include <time.h>

#include <cstdlib>
#endif

namespace kyt {

namespace {

#ifdef SURVEY_TEST_HOOKS
// SURVEY_TEST_RECORD_DELAY_US microseconds before every record (at most a
// tenth of a second), so that a test meets a long command still running.
// Builds without the test hooks (Release, the package) have none of it.
void testRecordDelay() {
    static const long delayUs = [] {
        const char* text = std::getenv("SURVEY_TEST_RECORD_DELAY_US");
        const long us = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
        return us < 0 ? 0 : (us > 100000 ? 100000 : us);
    }();
    if (delayUs == 0) return;
    timespec wait{0, delayUs * 1000};
    while (::nanosleep(&wait, &wait) != 0) {
    }
}
#else
void testRecordDelay() {}
#endif

}  // namespace

bool commandStopRequested() {
    testRecordDelay();
    if (terminationRequested()) return true;
    return ui().stopKeyTyped();
}

bool commandStoppedByUser() {
    return !terminationRequested() && ui().stopKeyWasTyped();
}

}  // namespace kyt
