// The real outside world: standard input and output, and on a terminal the
// raw mode, the alternate screen and their restoring on every way out.
#pragma once

#include <memory>

#include "kytables/ui.h"

namespace kyt {

// The Io for stdin/stdout. When both are terminals it puts the terminal in
// raw mode and the alternate screen at once, and restores it at exit and on
// the signals that end the process for a fault or a core dump (SIGQUIT,
// SIGSEGV, SIGABRT, SIGTRAP, ...; then ends as the signal would). A stop
// (Ctrl-Z through suspend(), or SIGTSTP) gives the terminal back while the
// program is stopped and takes it again when it is continued. Otherwise it
// is a plain stream. In either way a termination request (termination.h)
// is read as Io::TERMINATED, and so is a terminal that is gone.
std::unique_ptr<Io> makeStandardIo();

// Puts the terminal back as it was (idempotent; no-op for a stream).
void restoreTerminal();

}  // namespace kyt
