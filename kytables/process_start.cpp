// The program's first steps (see process_start.h).
#include "kytables/process_start.h"

#include "kytables/termination.h"

namespace kyt {

void prepareProcess() {
    openMissingStandardDescriptors();
    installTerminationHandlers();
}

}  // namespace kyt
