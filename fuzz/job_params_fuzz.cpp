// The kyprm.dat reader over any file: a file of any length reads, the
// record holds the file's first bytes and zeros after a short file, and
// each text field is the NUL-ended text of its own bytes, never wider.
//
// Input: the file's bytes.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "fuzz/temp_file.h"
#include "jobdata/jobparams.h"

namespace {

// A field read from its place: the text before its first NUL, at most
// `width` bytes.
void checkField(const std::string& text, const JobParams& params, std::size_t at,
                std::size_t width) {
    const std::string_view field(reinterpret_cast<const char*>(params.bytes) + at, width);
    fuzz::check(text.size() <= width, "a field never reads past its width");
    fuzz::check(field.substr(0, text.size()) == text, "a field is the text of its own bytes");
    fuzz::check(text.find('\0') == std::string::npos, "a field ends at its NUL");
    fuzz::check(text.size() == width || field[text.size()] == '\0', "a field reads up to its NUL");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const fuzz::TempFolder folder;
    const std::string path = folder.write("kyprm.dat", bytes);
    JobParams params;
    std::memset(params.bytes, 0xA5, sizeof params.bytes);
    fuzz::check(loadJobParams(path.c_str(), params) == JobParamsStatus::Ok,
                "a parameter file of any length reads");

    const std::size_t read = std::min<std::size_t>(size, JOB_PARAMS_SIZE);
    const std::string_view record(reinterpret_cast<const char*>(params.bytes), JOB_PARAMS_SIZE);
    fuzz::check(record.substr(0, read) == bytes.substr(0, read),
                "the record holds the file's first bytes");
    fuzz::check(record.substr(read).find_first_not_of('\0') == std::string_view::npos,
                "the record is zero after a short file");

    checkField(params.drive(), params, 24, 3);
    checkField(params.dir(), params, 27, 30);
    checkField(params.ext(), params, 57, 4);
    fuzz::check(jobFilePath(params, "db") == params.drive() + params.dir() + "db." + params.ext(),
                "a job file's path is drive, folder, stem, dot and extension");
    return 0;
}
