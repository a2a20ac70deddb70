// The real file system on Windows (see WindowsFileSystem in file_system.h).
#include "jobdata/file_system_windows.h"

#include <fcntl.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "jobdata/file_system.h"

FileSystem& platformFileSystem() {
    static WindowsFileSystem real;
    return real;
}

namespace {

// The byte that carries a lock: far past the end of any job's file, so a
// lock never stands in the way of a read or a write of the file's bytes.
constexpr unsigned long long LOCK_OFFSET = 1ULL << 62;

// Files stay open to renames and removals by others, as POSIX files are:
// a save renames over a table another program has open for reading.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One call moves at most this many bytes.
constexpr std::size_t MAX_TRANSFER = 1U << 30;

FsResult lastError() {
    return FsResult::failure(errnoOfWin32Error(GetLastError()));
}

// The files this process has open through the file system. A descriptor
// is FIRST_DESCRIPTOR + its index, apart from the C runtime's own numbers.
// Each file keeps what it was opened as, so that a rename over it can close
// it for the moment and open it again (see WindowsFileSystem::rename). The
// programs use the file system from one thread only.
struct OpenedFile {
    bool used = false;  // the descriptor is taken (its handle may have been lost)
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::wstring path;  // full path
    DWORD access = 0;
    DWORD attributes = 0;
    int lock = 0;  // 0 none, 1 shared, 2 exclusive
};
constexpr int FIRST_DESCRIPTOR = 1 << 20;
std::vector<OpenedFile> openFiles;

OpenedFile* fileOf(int fd) {
    if (fd < FIRST_DESCRIPTOR) return nullptr;
    const auto index = static_cast<std::size_t>(fd - FIRST_DESCRIPTOR);
    if (index >= openFiles.size() || !openFiles[index].used) return nullptr;
    return &openFiles[index];
}

HANDLE handleOf(int fd) {
    const OpenedFile* file = fileOf(fd);
    return file != nullptr ? file->handle : INVALID_HANDLE_VALUE;
}

std::wstring fullPathOf(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return path;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    full.resize(length);
    return full;
}

// A path in UTF-8, or else in the system's ANSI code page, as the job
// parameter files of older Windows software name their folders.
bool widePath(const std::string& path, std::wstring& wide, FsResult& failure) {
    if (utf8ToWide(path, wide)) return true;
    const int length = static_cast<int>(path.size());
    const int needed =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
    if (needed > 0) {
        wide.resize(static_cast<std::size_t>(needed));
        if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.data(), length, wide.data(),
                                needed) == needed) {
            return true;
        }
    }
    failure = FsResult::failure(EILSEQ);
    return false;
}

// A descriptor for a handle, which it then owns.
FsResult descriptorOf(OpenedFile file) {
    std::size_t index = 0;
    while (index < openFiles.size() && openFiles[index].used) ++index;
    if (index == openFiles.size()) openFiles.emplace_back();
    openFiles[index] = std::move(file);
    openFiles[index].used = true;
    return FsResult{FIRST_DESCRIPTOR + static_cast<long long>(index), 0};
}

FileInfo infoOf(const BY_HANDLE_FILE_INFORMATION& found, DWORD type) {
    FileInfo info;
    info.directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.regular = !info.directory && type == FILE_TYPE_DISK;
    // The user's own file: others neither own it nor have rights of their
    // own that a mode could tell.
    info.mode =
        (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 && !info.directory ? 0444 : 0644;
    if (info.directory) info.mode |= 0111;
    info.size = static_cast<long long>(
        (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow);
    info.device = found.dwVolumeSerialNumber;
    info.inode =
        (static_cast<unsigned long long>(found.nFileIndexHigh) << 32) | found.nFileIndexLow;
    return info;
}

FsResult infoOfHandle(HANDLE handle, FileInfo& info) {
    BY_HANDLE_FILE_INFORMATION found;
    const DWORD type = GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        // A console, a pipe, NUL: neither a regular file nor a folder.
        info = FileInfo{};
        return FsResult{};
    }
    if (!GetFileInformationByHandle(handle, &found)) return lastError();
    info = infoOf(found, type);
    return FsResult{};
}

OVERLAPPED at(long long offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xffffffffU);
    position.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    return position;
}

// A positioned transfer moves a synchronous handle's file position too,
// which pread and pwrite must not: it is put back afterwards.
class KeptPosition {
public:
    explicit KeptPosition(HANDLE handle) : handle_(handle) {
        LARGE_INTEGER none{};
        kept_ = SetFilePointerEx(handle_, none, &position_, FILE_CURRENT) != 0;
    }
    ~KeptPosition() {
        if (kept_) SetFilePointerEx(handle_, position_, nullptr, FILE_BEGIN);
    }
    KeptPosition(const KeptPosition&) = delete;
    KeptPosition& operator=(const KeptPosition&) = delete;

private:
    HANDLE handle_;
    LARGE_INTEGER position_{};
    bool kept_ = false;
};

FsResult readAt(HANDLE handle, void* into, std::size_t count, OVERLAPPED* position) {
    DWORD got = 0;
    const auto asked = static_cast<DWORD>(count < MAX_TRANSFER ? count : MAX_TRANSFER);
    if (!ReadFile(handle, into, asked, &got, position)) {
        const DWORD error = GetLastError();
        // The end of a file, or of a pipe whose writer has gone.
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return FsResult{0, 0};
        return FsResult::failure(errnoOfWin32Error(error));
    }
    return FsResult{static_cast<long long>(got), 0};
}

FsResult writeAt(HANDLE handle, const void* from, std::size_t count, OVERLAPPED* position) {
    DWORD put = 0;
    const auto asked = static_cast<DWORD>(count < MAX_TRANSFER ? count : MAX_TRANSFER);
    if (!WriteFile(handle, from, asked, &put, position)) return lastError();
    return FsResult{static_cast<long long>(put), 0};
}

// CreateFileW as open(2) means `flags`.
struct OpenRequest {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;
};

OpenRequest requestOf(int flags, mode_t mode) {
    OpenRequest request;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
        case O_WRONLY:
            request.access = GENERIC_WRITE;
            break;
        case O_RDWR:
            request.access = GENERIC_READ | GENERIC_WRITE;
            break;
        default:
            break;
    }
    if ((flags & O_CREAT) != 0 && (flags & O_EXCL) != 0) {
        request.disposition = CREATE_NEW;
    } else if ((flags & O_CREAT) != 0) {
        request.disposition = (flags & O_TRUNC) != 0 ? CREATE_ALWAYS : OPEN_ALWAYS;
    } else if ((flags & O_TRUNC) != 0) {
        request.disposition = TRUNCATE_EXISTING;
    }
    // A file created without write permission is read-only; the open that
    // creates it may still write it, as on POSIX.
    if ((flags & O_CREAT) != 0 && (mode & 0222) == 0) {
        request.attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if ((flags & O_NOFOLLOW) != 0) request.attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    return request;
}

HANDLE openHandle(const std::wstring& path, const OpenRequest& request) {
    return CreateFileW(path.c_str(), request.access, SHARE_ALL, nullptr, request.disposition,
                       request.attributes, nullptr);
}

bool isReparsePoint(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION found;
    return GetFileInformationByHandle(handle, &found) &&
           (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool lockHandle(HANDLE handle, bool exclusive) {
    OVERLAPPED position = at(static_cast<long long>(LOCK_OFFSET));
    const DWORD how = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(handle, how, 0, 1, 0, &position) != 0;
}

// The descriptors of this process open on the file `path` names.
std::vector<std::size_t> openOn(const std::wstring& path) {
    std::vector<std::size_t> found;
    const HANDLE probe = CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return found;
    BY_HANDLE_FILE_INFORMATION target;
    const bool known = GetFileInformationByHandle(probe, &target) != 0;
    CloseHandle(probe);
    if (!known) return found;
    for (std::size_t i = 0; i < openFiles.size(); ++i) {
        BY_HANDLE_FILE_INFORMATION info;
        if (openFiles[i].used && openFiles[i].handle != INVALID_HANDLE_VALUE &&
            GetFileInformationByHandle(openFiles[i].handle, &info) &&
            info.dwVolumeSerialNumber == target.dwVolumeSerialNumber &&
            info.nFileIndexHigh == target.nFileIndexHigh &&
            info.nFileIndexLow == target.nFileIndexLow) {
            found.push_back(i);
        }
    }
    return found;
}

// The file at an open's path opened again, with its lock taken again;
// false, the open then without a lock, when that lock cannot be had
// (another program took it meanwhile).
bool reopen(OpenedFile& file) {
    file.handle = CreateFileW(file.path.c_str(), file.access, SHARE_ALL, nullptr, OPEN_EXISTING,
                              file.attributes, nullptr);
    if (file.lock == 0) return true;
    if (file.handle != INVALID_HANDLE_VALUE && lockHandle(file.handle, file.lock == 2)) return true;
    file.lock = 0;
    return false;
}

// The open among `ours` whose lock the others' give way to (an exclusive
// one before a shared one); none when none of them is locked.
std::size_t strongestLock(const std::vector<std::size_t>& ours) {
    std::size_t strongest = openFiles.size();
    for (std::size_t i : ours) {
        if (openFiles[i].lock != 0 &&
            (strongest == openFiles.size() || openFiles[i].lock > openFiles[strongest].lock)) {
            strongest = i;
        }
    }
    return strongest;
}

// A rename over a file this process has open is tried this often while
// other programs merely look at the file (a stat, a refused lock), a
// millisecond, then two, four ... apart.
constexpr int REPLACE_ATTEMPTS = 8;

// mkostemp's six characters; Windows names ignore case, so lower case only.
constexpr char NAME_CHARACTERS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr int TEMPORARY_ATTEMPTS = 100;

unsigned long long nameSeed() {
    static unsigned long long counter = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>(now.QuadPart) ^
           (static_cast<unsigned long long>(GetCurrentProcessId()) << 24) ^
           (++counter * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

int errnoOfWin32Error(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_CURRENT_DIRECTORY:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_LOCK_VIOLATION:
        case ERROR_IO_PENDING:
            return EWOULDBLOCK;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK:
            return EINVAL;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return EPIPE;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return EOPNOTSUPP;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        default:
            return EIO;
    }
}

bool utf8ToWide(const std::string& text, std::wstring& wide) {
    wide.clear();
    if (text.empty()) return true;
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(text.size());
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) return false;
    wide.resize(static_cast<std::size_t>(needed));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                               needed) == needed;
}

std::string wideToUtf8(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int length = static_cast<int>(wide.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::string text(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), needed, nullptr, nullptr);
    return text;
}

FsResult WindowsFileSystem::open(const std::string& path, int flags, mode_t mode) {
    std::wstring wide;
    FsResult failure;
    if (!widePath(path, wide, failure)) return failure;
    const OpenRequest request = requestOf(flags, mode);
    const HANDLE handle = openHandle(wide, request);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    // Opened as the link itself: a link is refused, as O_NOFOLLOW refuses it.
    if ((flags & O_NOFOLLOW) != 0 && isReparsePoint(handle)) {
        CloseHandle(handle);
        return FsResult::failure(ELOOP);
    }
    OpenedFile file;
    file.handle = handle;
    file.path = fullPathOf(wide);
    file.access = request.access;
    file.attributes = request.attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    return descriptorOf(std::move(file));
}

FsResult WindowsFileSystem::openDirectory(const std::string& path) {
    FileInfo info;
    if (const FsResult found = stat(path, info); !found.ok()) return found;
    if (!info.directory) return FsResult::failure(ENOTDIR);
    return open(path, O_RDONLY);
}

FsResult WindowsFileSystem::createTemporary(std::string& pathTemplate) {
    constexpr std::size_t UNIQUE = 6;
    if (pathTemplate.size() < UNIQUE ||
        pathTemplate.compare(pathTemplate.size() - UNIQUE, UNIQUE, "XXXXXX") != 0) {
        return FsResult::failure(EINVAL);
    }
    const std::size_t from = pathTemplate.size() - UNIQUE;
    unsigned long long seed = nameSeed();
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        for (std::size_t i = 0; i < UNIQUE; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            pathTemplate[from + i] = NAME_CHARACTERS[(seed >> 33) % (sizeof NAME_CHARACTERS - 1)];
        }
        const FsResult created = open(pathTemplate, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (created.ok() || created.error != EEXIST) return created;
    }
    return FsResult::failure(EEXIST);
}

FsResult WindowsFileSystem::close(int fd) {
    OpenedFile* file = fileOf(fd);
    if (file == nullptr) return FsResult::failure(EBADF);
    const HANDLE handle = file->handle;
    *file = OpenedFile{};
    if (handle == INVALID_HANDLE_VALUE) return FsResult{};  // lost in a rename over it
    if (!CloseHandle(handle)) return lastError();
    return FsResult{};
}

FsResult WindowsFileSystem::read(int fd, void* into, std::size_t count) {
    return readAt(handleOf(fd), into, count, nullptr);
}

FsResult WindowsFileSystem::pread(int fd, void* into, std::size_t count, long long offset) {
    const HANDLE handle = handleOf(fd);
    KeptPosition kept(handle);
    OVERLAPPED position = at(offset);
    return readAt(handle, into, count, &position);
}

FsResult WindowsFileSystem::write(int fd, const void* from, std::size_t count) {
    return writeAt(handleOf(fd), from, count, nullptr);
}

FsResult WindowsFileSystem::pwrite(int fd, const void* from, std::size_t count, long long offset) {
    const HANDLE handle = handleOf(fd);
    KeptPosition kept(handle);
    OVERLAPPED position = at(offset);
    return writeAt(handle, from, count, &position);
}

FsResult WindowsFileSystem::fsync(int fd) {
    const HANDLE handle = handleOf(fd);
    if (FlushFileBuffers(handle)) return FsResult{};
    // A folder cannot be flushed; its renames were written through.
    FileInfo info;
    if (infoOfHandle(handle, info).ok() && info.directory) return FsResult{};
    return lastError();
}

FsResult WindowsFileSystem::fstat(int fd, FileInfo& info) {
    const HANDLE handle = handleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) return FsResult::failure(EBADF);
    return infoOfHandle(handle, info);
}

FsResult WindowsFileSystem::fchmod(int fd, mode_t mode) {
    const HANDLE handle = handleOf(fd);
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        return lastError();
    }
    const DWORD readOnly = (mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
    DWORD attributes =
        (basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | readOnly;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    if (attributes == basic.FileAttributes) return FsResult{};
    basic.FileAttributes = attributes;
    if (!SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
        return lastError();
    }
    return FsResult{};
}

FsResult WindowsFileSystem::ftruncate(int fd, long long length) {
    if (length < 0) return FsResult::failure(EINVAL);
    FILE_END_OF_FILE_INFO end;
    end.EndOfFile.QuadPart = length;
    if (!SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end)) {
        return lastError();
    }
    return FsResult{};
}

FsResult WindowsFileSystem::lock(int fd, bool exclusive) {
    OpenedFile* file = fileOf(fd);
    if (file == nullptr) return FsResult::failure(EBADF);
    if (!lockHandle(file->handle, exclusive)) return lastError();
    file->lock = exclusive ? 2 : 1;
    return FsResult{};
}

FsResult WindowsFileSystem::createUnnamed(const std::string&, mode_t) {
    return FsResult::failure(EOPNOTSUPP);
}

// Another name for an open file: a hard link to the path it was opened by
// (a file without a name never exists here).
FsResult WindowsFileSystem::linkUnnamed(int fd, const std::string& path) {
    const OpenedFile* file = fileOf(fd);
    if (file == nullptr || file->handle == INVALID_HANDLE_VALUE) return FsResult::failure(EBADF);
    std::wstring wide;
    FsResult failure;
    if (!widePath(path, wide, failure)) return failure;
    if (CreateHardLinkW(wide.c_str(), file->path.c_str(), nullptr)) return FsResult{};
    return lastError();
}

FsResult WindowsFileSystem::stat(const std::string& path, FileInfo& info) {
    std::wstring wide;
    FsResult failure;
    if (!widePath(path, wide, failure)) return failure;
    // No access asked: the file's information only, whatever locks or
    // sharing its other handles have.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    const FsResult result = infoOfHandle(handle, info);
    CloseHandle(handle);
    return result;
}

FsResult WindowsFileSystem::access(const std::string& path, int mode) {
    std::wstring wide;
    FsResult failure;
    if (!widePath(path, wide, failure)) return failure;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return lastError();
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if ((mode & W_OK) != 0 && !directory && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return FsResult::failure(EACCES);
    }
    return FsResult{};
}

FsResult WindowsFileSystem::listDirectory(const std::string& path,
                                          std::vector<std::string>& names) {
    names.clear();
    std::wstring wide;
    FsResult failure;
    if (!widePath(path, wide, failure)) return failure;
    if (!wide.empty() && wide.back() != L'\\' && wide.back() != L'/') wide += L'\\';
    wide += L'*';
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW(wide.c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return lastError();
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(wideToUtf8(name));
    } while (FindNextFileW(search, &entry));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) return FsResult::failure(errnoOfWin32Error(error));
    return FsResult{};
}

// Windows replaces no file that is open, where POSIX replaces any: the opens
// this process has on `to` (the lock of a database that is replaced) are
// closed for the rename and then lead to the new file. Their lock must
// never be let go meanwhile, or another program could take the database
// in that instant: it is taken on the new file, through a handle of its
// own, before the old one is closed, and that handle becomes the locked
// open's. Another program that holds a lock on the new file refuses the
// rename (EWOULDBLOCK) before anything is closed. One that opens the old
// file in the instant its lock is let go keeps the rename from happening
// (an open file is not replaced): the old file is locked again, and the
// rename is tried again or refused (EWOULDBLOCK when that program holds
// the lock now), never made over a file another program has. A rename with
// POSIX semantics (FILE_RENAME_FLAG_POSIX_SEMANTICS) would keep the lock on
// the old file as POSIX does, but Wine has none (STATUS_NOT_IMPLEMENTED).
FsResult WindowsFileSystem::rename(const std::string& from, const std::string& to) {
    std::wstring wideFrom, wideTo;
    FsResult failure;
    if (!widePath(from, wideFrom, failure) || !widePath(to, wideTo, failure)) return failure;
    constexpr DWORD REPLACE = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), REPLACE)) return FsResult{};
    DWORD refused = GetLastError();
    if (refused != ERROR_ACCESS_DENIED && refused != ERROR_SHARING_VIOLATION) {
        return FsResult::failure(errnoOfWin32Error(refused));
    }
    const std::vector<std::size_t> ours = openOn(wideTo);
    if (ours.empty()) return FsResult::failure(errnoOfWin32Error(refused));
    const std::size_t locked = strongestLock(ours);
    HANDLE carrier = INVALID_HANDLE_VALUE;
    if (locked != openFiles.size()) {
        const OpenedFile& holder = openFiles[locked];
        carrier = CreateFileW(wideFrom.c_str(), holder.access, SHARE_ALL, nullptr, OPEN_EXISTING,
                              holder.attributes, nullptr);
        if (carrier == INVALID_HANDLE_VALUE) return lastError();
        if (!lockHandle(carrier, holder.lock == 2)) {
            const DWORD error = GetLastError();
            CloseHandle(carrier);
            return FsResult::failure(errnoOfWin32Error(error));
        }
    }
    for (int attempt = 0; attempt < REPLACE_ATTEMPTS; ++attempt) {
        for (std::size_t i : ours) CloseHandle(openFiles[i].handle);
        if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), REPLACE)) {
            for (std::size_t i : ours) {
                if (i == locked) {
                    openFiles[i].handle = carrier;
                } else {
                    reopen(openFiles[i]);
                }
            }
            return FsResult{};
        }
        refused = GetLastError();
        bool relocked = true;
        for (std::size_t i : ours) relocked = reopen(openFiles[i]) && relocked;
        if (!relocked) {
            refused = ERROR_LOCK_VIOLATION;
            break;
        }
        if (refused != ERROR_ACCESS_DENIED && refused != ERROR_SHARING_VIOLATION) break;
        // The lock is ours again: a program that only looked is given a
        // moment to close the file.
        Sleep(1U << attempt);
    }
    if (carrier != INVALID_HANDLE_VALUE) CloseHandle(carrier);
    return FsResult::failure(errnoOfWin32Error(refused));
}

FsResult WindowsFileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    std::wstring wideFrom, wideTo;
    FsResult failure;
    if (!widePath(from, wideFrom, failure) || !widePath(to, wideTo, failure)) return failure;
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_WRITE_THROUGH)) return FsResult{};
    return lastError();
}

FsResult WindowsFileSystem::unlink(const std::string& path) {
    std::wstring wide;
    FsResult failure;
    if (!widePath(path, wide, failure)) return failure;
    if (DeleteFileW(wide.c_str())) return FsResult{};
    return lastError();
}

// A folder has no mode on Windows.
FsResult WindowsFileSystem::makeDirectory(const std::string& path, mode_t) {
    std::wstring wide;
    FsResult failure;
    if (!widePath(path, wide, failure)) return failure;
    if (CreateDirectoryW(wide.c_str(), nullptr)) return FsResult{};
    return lastError();
}

unsigned WindowsFileSystem::processOwner() {
    return 0;  // as fstat and stat report every file's owner
}
