// The job parameter file as skew_sections' commands read it (see skew_job.h).
#include "skew/skew_job.h"

JobParams readSkewJobParams() {
    return readJobParams({"\n\a Parameter file doesn't exist", nullptr});
}
