// Paths on POSIX systems (see file_io.h): '/' separates, '/' is the root.
#include "jobdata/file_io.h"

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    return folder + "/" + name;
}
