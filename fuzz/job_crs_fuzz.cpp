// The job's CRS file over any text: a text that reads writes a text that
// reads to the same CRS and axes, and every EPSG code's name reads back
// to the code.
//
// Input: a byte of mode (bit 0: the code mode, a u32 follows), then the
// file's text.
#include <string>

#include "fuzz/fuzz_input.h"
#include "jobdata/job_crs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    if (in.byte() & 1u) {
        const int code = static_cast<int>(in.u32() % 999'999'999u) + 1;
        int read = 0;
        fuzz::check(readEpsgName(epsgName(code), read) && read == code,
                    "an EPSG code's name reads back to it");
        return 0;
    }
    const std::string_view text = in.rest();
    JobCrs crs;
    std::string error;
    if (!readJobCrs(text, crs, error)) {
        fuzz::check(!error.empty(), "a refused file says why");
        return 0;
    }
    fuzz::check(!crs.epsg || (*crs.epsg >= 1 && *crs.epsg <= 999'999'999),
                "an EPSG code is from 1 to 999999999");
    const std::string written = jobCrsText(crs);
    JobCrs again;
    fuzz::check(readJobCrs(written, again, error) && again.epsg == crs.epsg &&
                    again.eastingIsY == crs.eastingIsY,
                "a file that reads is written back to the same CRS and axes");
    return 0;
}
