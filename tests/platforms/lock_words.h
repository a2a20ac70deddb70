// The words the lock holder (lock_holder.cpp) answers with, which the
// tests of locks between processes compare with their own outcomes.
#pragma once

#include "jobdata/file_lock.h"

namespace testjob {

inline const char* lockOutcomeWord(LockOutcome outcome) {
    switch (outcome) {
        case LockOutcome::Held:
            return "held";
        case LockOutcome::Busy:
            return "busy";
        case LockOutcome::Unavailable:
            return "unavailable";
        case LockOutcome::Refused:
            break;
    }
    return "refused";
}

}  // namespace testjob
