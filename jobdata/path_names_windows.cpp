// Paths on Windows (see file_io.h): '\' and '/' separate; a drive letter
// and a colon name a drive ("C:" its current folder, "C:\" its root), and
// two separators at the start a network share.
#include "jobdata/file_io.h"

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool hasDrive(const std::string& path) {
    const char letter = path.size() >= 2 ? path[0] : '\0';
    return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && path[1] == ':';
}

}  // namespace

std::string directoryOf(const std::string& path) {
    const std::size_t drive = hasDrive(path) ? 2 : 0;
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos || separator < drive) {
        return drive != 0 ? path.substr(0, drive) : ".";
    }
    // The root of the drive, or of the current one, keeps its separator.
    if (separator == drive) return path.substr(0, drive + 1);
    return path.substr(0, separator);
}

bool isAbsolutePath(const std::string& path) {
    if (hasDrive(path)) return path.size() > 2 && isSeparator(path[2]);
    return path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]);
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && isSeparator(folder.back())) return folder + name;
    return folder + "\\" + name;
}
