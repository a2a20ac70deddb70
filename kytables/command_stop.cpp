// Stopping a command from the keyboard (see command_stop.h).
#include "kytables/command_stop.h"

#include "kytables/termination.h"
#include "kytables/ui.h"

namespace kyt {

namespace {
RecordPause recordPause = nullptr;
}  // namespace

void setRecordPause(RecordPause pause) {
    recordPause = pause;
}

bool commandStopRequested() {
    if (recordPause != nullptr) recordPause();
    if (terminationRequested()) return true;
    return ui().stopKeyTyped();
}

bool commandStoppedByUser() {
    return !terminationRequested() && ui().stopKeyWasTyped();
}

}  // namespace kyt
