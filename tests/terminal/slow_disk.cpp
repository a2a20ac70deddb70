// Linked into a test copy of a program (never into the suite's programs):
// 2 ms before every record of a database command, as on a slow disk, so
// that a terminal test surely meets the command still running.
#include <time.h>

#include "kytables/command_stop.h"

namespace {

void slowDiskPause() {
    timespec wait{0, 2'000'000};
    while (::nanosleep(&wait, &wait) != 0) {
    }
}

const bool installed = [] {
    kyt::setRecordPause(slowDiskPause);
    return true;
}();

}  // namespace
