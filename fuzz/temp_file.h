// A real file for the targets that read through a path: made afresh in
// $TMPDIR (or /tmp) for one input and removed after it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"

namespace fuzz {

class TempFile {
public:
    explicit TempFile(std::string_view bytes) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz.XXXXXX";
        const int fd = ::mkstemp(path_.data());
        check(fd >= 0, "a temporary file can be made");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            check(n > 0, "the temporary file takes the input");
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    ~TempFile() { ::unlink(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

    // The file's bytes as they are now.
    std::string contents() const {
        std::string bytes;
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        check(fd >= 0, "the temporary file can be read");
        char buffer[65536];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        return bytes;
    }

private:
    std::string path_;
};

}  // namespace fuzz
