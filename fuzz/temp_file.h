// Real files for the targets that read through a path: a folder made
// afresh in $TMPDIR (or /tmp) for one input, removed with all it holds
// after it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"

namespace fuzz {

class TempFolder {
public:
    TempFolder() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/fuzz.XXXXXX";
        check(::mkdtemp(path_.data()) != nullptr, "a temporary folder can be made");
    }
    ~TempFolder() {
        if (DIR* dir = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") ::unlink(pathOf(name).c_str());
            }
            ::closedir(dir);
        }
        ::rmdir(path_.c_str());
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string pathOf(const std::string& name) const { return path_ + "/" + name; }

    // Writes the file `name` with the bytes; gives its path.
    std::string write(const std::string& name, std::string_view bytes) const {
        const std::string path = pathOf(name);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        check(fd >= 0, "a temporary file can be made");
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            check(n > 0, "the temporary file takes the input");
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return path;
    }

    // The file's bytes as they are now.
    std::string read(const std::string& name) const {
        std::string bytes;
        const int fd = ::open(pathOf(name).c_str(), O_RDONLY | O_CLOEXEC);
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
