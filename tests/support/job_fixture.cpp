// Test helpers for the job's files (see job_fixture.h).
#include "tests/support/job_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace testjob {

// As mkdtemp(3) makes it, on every system: a new folder svtest-XXXXXX in
// TMPDIR (or /tmp), that only its owner may use.
TempDir::TempDir() {
    namespace fs = std::filesystem;
    const char* base = std::getenv("TMPDIR");
    const std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/svtest-";
    constexpr std::string_view LETTERS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // Each object seeds its own generator, so test processes running side by side seldom try the
    // same name.
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        for (int i = 0; i < 6; ++i) name += LETTERS[random() % LETTERS.size()];
        std::error_code error;
        // create_directory gives false without an error when the directory already exists, which
        // costs one attempt. A real error, such as a missing parent, would come back for every
        // name, so it ends the loop at once.
        if (!fs::create_directory(name, error)) {
            if (error) break;
            continue;  // taken
        }
        fs::permissions(name, fs::perms::owner_all, fs::perm_options::replace, error);
        path_ = name;
        return;
    }
    // path_ is still empty here, so the destructor removes nothing, and a ScopedChdir given this
    // path throws because chdir refuses an empty one.
    ADD_FAILURE() << "cannot create a temporary directory from " << pattern << "XXXXXX";
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ScopedChdir::ScopedChdir(const std::string& dir) {
    // With a null buffer getcwd allocates the result itself, hence the free below. If it fails,
    // previous_ stays empty and the destructor does not change back.
    char* here = getcwd(nullptr, 0);
    if (here != nullptr) {
        previous_ = here;
        std::free(here);
    }
    // Going on would leave the test's files in the folder it was started
    // in (a source checkout, say): the test ends here, failed.
    if (chdir(dir.c_str()) != 0) throw std::runtime_error("cannot change into '" + dir + "'");
}

// In JobDirTest this runs before ~TempDir, as inDir is declared after dir, so the process has left
// the folder by the time it is removed.
ScopedChdir::~ScopedChdir() {
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) {
        ADD_FAILURE() << "cannot change back into " << previous_;
    }
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush pushes buffered bytes out before the state is read, so a failed open, write or
    // flush all give false.
    return static_cast<bool>(out.flush());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The iterator's order is unspecified, so the names are sorted to compare equal on every system. A
// directory that cannot be opened throws.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Writes exactly `width` bytes, so the caller must have sized `bytes` to at least at + width.
void putText(std::string& bytes, std::size_t at, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width; ++i) bytes[at + i] = i < text.size() ? text[i] : '\0';
}

}  // namespace

std::string jobParamsBytes(const std::string& drive, const std::string& dir, const std::string& ext,
                           unsigned char reservedFill) {
    std::string bytes(JOB_PARAMS_SIZE, '\0');
    for (std::size_t i = 0; i < 24; ++i) bytes[i] = static_cast<char>(reservedFill);
    // The fields lie back to back: 24 + 3 + 30 + 4 = 61 bytes. A drive of two characters fills
    // bytes 24 and 25 and leaves 26 NUL.
    putText(bytes, 24, 3, drive);
    putText(bytes, 27, 30, dir);
    putText(bytes, 57, 4, ext);
    return bytes;
}

bool writeJobParams(const std::string& path, const std::string& drive, const std::string& dir,
                    const std::string& ext, unsigned char reservedFill) {
    return writeFile(path, jobParamsBytes(drive, dir, ext, reservedFill));
}

PointRecord makePoint(const PointSpec& spec, unsigned seed) {
    PointRecord record;
    for (unsigned i = 0; i < POINT_RECORD_SIZE; ++i) {
        // The remainder is 0 to 250, so each byte is 1 to 251 and never zero. Seed 0 starts 2, 13,
        // 24; seed 1 starts 39. The setters must come after this loop, or the pattern would
        // overwrite their fields.
        record.bytes[i] = static_cast<unsigned char>((seed * 37u + i * 11u + 1u) % 251u + 1u);
    }
    record.setPointNo(spec.pointNo);
    record.setX(spec.x);
    record.setY(spec.y);
    record.setRoadNo(spec.roadNo);
    record.setChainage(spec.chainage);
    record.setOffset(spec.offset);
    return record;
}

std::vector<PointRecord> makePoints(const std::vector<PointSpec>& specs) {
    std::vector<PointRecord> records;
    for (std::size_t i = 0; i < specs.size(); ++i) {
        records.push_back(makePoint(specs[i], static_cast<unsigned>(i)));
    }
    return records;
}

std::vector<PointRecord> roadJobPoints(int count) {
    // These three records come back even when count is below 3.
    std::vector<PointSpec> specs = {{4, 0, 0, 7, 0, 0}, {6, 10, 0, 7, 0, 0}, {5, 5, 0, 7, 50, 0}};
    // Road changes with every record and y with every second one, so four in a row cover each
    // pairing: i = 4 to 7 gives roads 7, 8, 7, 8 with y 0, 0, 0.5, 0.5. Point numbers run from 10
    // to 65009, within 16 bits, and repeat after 65000 records.
    for (int i = 3; i < count; ++i) {
        PointSpec spec;
        // Never 4, 5 or 6 again: a later record of a section point would move it.
        spec.pointNo = static_cast<std::uint16_t>(10 + i % 65000);
        spec.x = (i % 1000) / 100.0;
        spec.y = (i / 2) % 2 == 0 ? 0.0 : 0.5;
        spec.roadNo = static_cast<std::int16_t>(i % 2 == 0 ? 7 : 8);
        // 37 shares no factor with 1000, so 1000 records in a row take each tenth from 0.0 to 99.9
        // once, in scattered order: i = 27 gives 99.9, i = 28 gives 3.6.
        spec.chainage = static_cast<float>((i * 37) % 1000) / 10.0f;
        spec.offset = 0.25f;
        specs.push_back(spec);
    }
    return makePoints(specs);
}

std::string pointDbBytes(const std::vector<PointRecord>& records) {
    std::string bytes;
    for (const PointRecord& record : records) {
        bytes.append(reinterpret_cast<const char*>(record.bytes), POINT_RECORD_SIZE);
    }
    return bytes;
}

bool writePointDb(const std::string& path, const std::vector<PointRecord>& records) {
    return writeFile(path, pointDbBytes(records));
}

std::vector<PointRecord> readPointDb(const std::string& path) {
    std::string bytes = readFile(path);
    // The division rounds down, which drops a trailing fragment; a missing file reads as no bytes
    // and gives no records.
    std::vector<PointRecord> records(bytes.size() / POINT_RECORD_SIZE);
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::memcpy(records[i].bytes, bytes.data() + i * POINT_RECORD_SIZE, POINT_RECORD_SIZE);
    }
    return records;
}

}  // namespace testjob
