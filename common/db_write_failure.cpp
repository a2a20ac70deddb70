// The two forms of the database write failure (see db_write_failure.h).
#include "common/db_write_failure.h"

#include <cstring>
#include <string>

#include "common/prompts.h"

namespace {

// A shortened database is reported first, and the error number is then not looked at. The text
// from strerror may be overwritten by a later call, so callers use the pointer at once.
const char* reasonOf(const WriteBackFailure& failure) {
    if (failure.shortened) return "it is shorter than when it was read";
    return std::strerror(failure.error);
}

const char* hintOf(const WriteBackFailure& failure) {
    return failure.wroteAny ? "svjob undo can take back the change" : "nothing was written";
}

}  // namespace

void showDbWriteFailureBox(const WriteBackFailure& failure) {
    showMessage(
        6, 40, 19, 5,
        {"Error writing database:", reasonOf(failure), hintOf(failure), "Hit a key to abort snap"},
        WAIT_FIELD);
}

void dbWriteFailureNotice(const WriteBackFailure& failure) {
    // The escape sequence clears the screen before the message. The joined text is held in a named
    // string so that the pointer passed on stays valid during the notice.
    const std::string text = std::string("\x1b[2J\n\n\n\tError writing database: ") +
                             reasonOf(failure) + "\n\t" + hintOf(failure);
    consoleNotice(text.c_str());
}
