// The two forms of the database write failure (see db_write_failure.h).
#include "common/db_write_failure.h"

#include <cstring>
#include <string>

#include "common/prompts.h"

namespace {

// Turns an errno value into a message box or a console notice, both with the same undo hint; each
// waits for the user and then returns, so stopping the command is left to the caller.
constexpr const char* UNDO_HINT = "svjob undo can take back the change";

}  // namespace

void showDbWriteFailureBox(int error) {
    showMessage(
        6, 40, 19, 5,
        {"Error writing database:", std::strerror(error), UNDO_HINT, "Hit a key to abort snap"},
        WAIT_FIELD);
}

void dbWriteFailureNotice(int error) {
    // The leading escape sequence clears the screen before the notice is written.
    const std::string text = std::string("\x1b[2J\n\n\n\tError writing database: ") +
                             std::strerror(error) + "\n\t" + UNDO_HINT;
    consoleNotice(text.c_str());
}
