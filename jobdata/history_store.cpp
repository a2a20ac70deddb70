// The history folder and its step files (see history_store.h).
#include "jobdata/history_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "jobdata/file_io.h"
#include "jobdata/file_system.h"
#include "jobdata/parallel_parts.h"

namespace {

constexpr const char* FOLDER_NAME = "job.history";
constexpr std::size_t NUMBER_DIGITS = 8;
// A mark chunk: head, one byte, CRC.
constexpr std::size_t CHUNK_HEAD = 9;
constexpr std::size_t MARK_CHUNK = CHUNK_HEAD + 1 + 4;
// A seal chunk: head, its CRC (u32) and record count (u64), CRC.
constexpr std::size_t SEAL_PAYLOAD = 4 + 8;
constexpr std::size_t SEAL_CHUNK = CHUNK_HEAD + SEAL_PAYLOAD + 4;
// The size from which a new step's room on the disk is taken at once.
constexpr std::size_t RESERVED_STEP_FROM = std::size_t{1} << 20;
constexpr int READ_FLAGS = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
constexpr int APPEND_FLAGS = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

std::uint64_t limitFromEnvironment(const char* name, std::uint64_t fallback, std::uint64_t scale) {
    const char* text = std::getenv(name);
    std::uint64_t value = fallback;
    if (text != nullptr && *text != '\0') {
        const char* end = text + std::strlen(text);
        const auto [ptr, ec] = std::from_chars(text, end, value);
        if (ec != std::errc() || ptr != end || value == 0) value = fallback;
    }
    return value > UINT64_MAX / scale ? UINT64_MAX : value * scale;
}

bool parseNumber(const std::string& name, unsigned& number) {
    const std::string suffix = ".step";
    if (name.size() != NUMBER_DIGITS + suffix.size()) return false;
    if (name.compare(NUMBER_DIGITS, suffix.size(), suffix) != 0) return false;
    const auto [ptr, ec] = std::from_chars(name.data(), name.data() + NUMBER_DIGITS, number);
    return ec == std::errc() && ptr == name.data() + NUMBER_DIGITS && number > 0;
}

// The last `count` bytes of a step file into `tail`; false when it is not a
// regular file that long, or they cannot be read.
bool readTail(const std::string& path, std::size_t count, std::string& tail) {
    FileSystem& fs = fileSystem();
    const FsResult opened = fs.open(path, READ_FLAGS);
    if (!opened.ok()) return false;
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    tail.assign(count, '\0');
    bool read =
        fs.fstat(fd, info).ok() && info.regular && info.size >= static_cast<long long>(count);
    if (read) {
        const FsResult n =
            fs.pread(fd, tail.data(), count, info.size - static_cast<long long>(count));
        read = n.ok() && static_cast<std::size_t>(n.value) == count;
    }
    fs.close(fd);
    return read;
}

// The state the last mark of a step file gives, read from its tail alone;
// false when its last bytes are not a whole mark.
bool lastMark(const std::string& path, StepMark& mark) {
    std::string tail;
    if (!readTail(path, MARK_CHUNK, tail)) return false;
    DecodedStep probe;
    std::string error;
    // A mark chunk decodes on its own behind a header of the same kind.
    StepHeader header;
    header.kind = StepKind::Replace;
    const std::string bytes = encodeStepHeader(header) + tail;
    if (decodeStep(bytes, probe, error) != StepDecode::Whole || probe.marks != 1 ||
        probe.tornBytes != 0) {
        return false;
    }
    mark = probe.state == StepState::Undone ? StepMark::Undone : StepMark::Redone;
    return true;
}

// Whether a step file's last bytes are a whole seal chunk.
bool endsInSeal(const std::string& path) {
    std::string tail;
    if (!readTail(path, SEAL_CHUNK, tail) || tail[0] != 'S') return false;
    const std::string_view payload = std::string_view(tail).substr(CHUNK_HEAD, SEAL_PAYLOAD);
    return tail == encodeStepChunk('S', payload);
}

std::uint64_t sizeOf(const std::string& path) {
    FileInfo info;
    return fileSystem().stat(path, info).ok() ? static_cast<std::uint64_t>(info.size) : 0;
}

std::uint64_t stepBytes(const std::string& folder, unsigned number) {
    return sizeOf(stepFilePath(folder, number, ".step")) +
           sizeOf(stepFilePath(folder, number, ".old")) +
           sizeOf(stepFilePath(folder, number, ".new"));
}

// A step that changed nothing: cut short before its header was whole, or
// records journaled in no whole batch, or a replacement whose file is
// still the old one.
bool neverBegan(const std::string& folder, unsigned number) {
    // A command's step that ends in its seal began: the seal follows a
    // batch made durable. Its tail alone says so, where the whole step
    // (5 MB for every record of the largest database) would be read and
    // decoded for the same answer.
    if (endsInSeal(stepFilePath(folder, number, ".step"))) return false;
    const StepRead read = loadStep(folder, number, fileSystem().processOwner(), false);
    if (read.status == StepLoad::Incomplete) return true;
    if (read.status != StepLoad::Loaded) return false;
    const DecodedStep& step = read.step;
    if (step.header.kind == StepKind::Records) return step.batches == 0;
    return !replacementBegan(folder, number, step);
}

}  // namespace

bool replacementBegan(const std::string& folder, unsigned number, const DecodedStep& step) {
    if (step.marks > 0) return true;
    FileSystem& fs = fileSystem();
    FileInfo now, kept;
    const bool present = fs.stat(stepTargetPath(folder, step.header), now).ok();
    const bool newKept = fs.stat(stepFilePath(folder, number, ".new"), kept).ok();
    if (step.header.noFileBefore) return present || newKept;
    // Still the old file, and no new one kept by an undo: killed before its
    // rename (perhaps before the old file got its second name).
    const bool stillOld =
        present && now.device == step.header.before.device && now.inode == step.header.before.inode;
    return !(stillOld && !newKept);
}

HistoryLimits historyLimits() {
    HistoryLimits limits;
    limits.steps =
        static_cast<std::size_t>(limitFromEnvironment("SURVEY_HISTORY_STEPS", limits.steps, 1));
    limits.bytes = limitFromEnvironment("SURVEY_HISTORY_MIB", limits.bytes >> 20, 1u << 20);
    return limits;
}

std::string historyFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? FOLDER_NAME : path.substr(0, slash + 1) + FOLDER_NAME;
}

std::string stepFilePath(const std::string& folder, unsigned number, const char* suffix) {
    char digits[NUMBER_DIGITS + 1];
    std::fill(digits, digits + NUMBER_DIGITS, '0');
    char text[16];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, number);
    const std::size_t length = static_cast<std::size_t>(end - text);
    std::copy(text, end, digits + (length < NUMBER_DIGITS ? NUMBER_DIGITS - length : 0));
    (void)ec;
    return folder + "/" + std::string(digits, NUMBER_DIGITS) + suffix;
}

std::string stepTargetPath(const std::string& folder, const StepHeader& header) {
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? header.file : folder.substr(0, slash + 1) + header.file;
}

std::vector<unsigned> listSteps(const std::string& folder) {
    std::vector<std::string> names;
    std::vector<unsigned> numbers;
    if (!fileSystem().listDirectory(folder, names).ok()) return numbers;
    for (const std::string& name : names) {
        unsigned number = 0;
        if (parseNumber(name, number)) numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool trustedFile(const FileInfo& info, unsigned trustedOwner, std::string& reason) {
    if (!info.regular) {
        reason = "not a regular file";
        return false;
    }
    if (info.owner != trustedOwner && info.owner != fileSystem().processOwner()) {
        reason = "owned by user " + std::to_string(info.owner) +
                 ", neither the database's owner nor you";
        return false;
    }
    if ((info.mode & S_IWOTH) != 0) {
        reason = "writable by others";
        return false;
    }
    return true;
}

unsigned ownerOf(const std::string& path) {
    FileInfo info;
    FileSystem& fs = fileSystem();
    return fs.stat(path, info).ok() ? info.owner : fs.processOwner();
}

namespace {

// A step file open for reading, read where its spans say.
class StepFileSource final : public StepSource {
public:
    StepFileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~StepFileSource() override { fileSystem().close(fd_); }
    StepFileSource(const StepFileSource&) = delete;
    StepFileSource& operator=(const StepFileSource&) = delete;
    std::uint64_t size() const override { return size_; }
    int read(std::uint64_t at, std::size_t count, char* into) override {
        FileSystem& fs = fileSystem();
        for (std::size_t got = 0; got < count;) {
            const FsResult n =
                fs.pread(fd_, into + got, count - got, static_cast<long long>(at + got));
            if (!n.ok()) {
                if (n.error == EINTR) continue;
                return n.error;
            }
            // The file is shorter than when it was opened.
            if (n.value == 0) return EIO;
            got += static_cast<std::size_t>(n.value);
        }
        return 0;
    }

private:
    int fd_;
    std::uint64_t size_;
};

}  // namespace

StepRead loadStep(const std::string& folder, unsigned number, unsigned trustedOwner,
                  bool keepImages, bool keepOpen) {
    FileSystem& fs = fileSystem();
    StepRead read;
    read.number = number;
    const FsResult opened = fs.open(stepFilePath(folder, number, ".step"), READ_FLAGS);
    if (!opened.ok()) {
        read.reason = opened.error == ELOOP ? "a symbolic link" : errorText(opened.error);
        read.status = opened.error == ELOOP ? StepLoad::Untrusted : StepLoad::Unreadable;
        return read;
    }
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    const int error = fs.fstat(fd, info).error;
    if (error != 0) {
        fs.close(fd);
        read.reason = errorText(error);
        return read;
    }
    if (!trustedFile(info, trustedOwner, read.reason)) {
        fs.close(fd);
        read.status = StepLoad::Untrusted;
        return read;
    }
    auto source = std::make_shared<StepFileSource>(fd, static_cast<std::uint64_t>(info.size));
    read.bytes = source->size();
    switch (decodeStep(*source, read.step, read.reason, keepImages)) {
        case StepDecode::Whole:
            read.status = StepLoad::Loaded;
            break;
        case StepDecode::Incomplete:
            read.status = StepLoad::Incomplete;
            break;
        case StepDecode::Damaged:
            read.status = StepLoad::Damaged;
            break;
        case StepDecode::Unreadable:
            read.status = StepLoad::Unreadable;
            break;
    }
    if (keepOpen) read.source = std::move(source);
    return read;
}

int appendPiecesToStep(const std::string& folder, unsigned number, std::size_t validLength,
                       const std::function<int(std::string_view&)>& next, bool sync) {
    FileSystem& fs = fileSystem();
    const FsResult opened = fs.open(stepFilePath(folder, number, ".step"), APPEND_FLAGS);
    if (!opened.ok()) return opened.error;
    const int fd = static_cast<int>(opened.value);
    FileInfo info;
    int error = fs.fstat(fd, info).error;
    if (error == 0 && !info.regular) error = EINVAL;
    // A torn tail goes before anything follows it.
    if (error == 0 && static_cast<std::uint64_t>(info.size) != validLength) {
        error = fs.ftruncate(fd, static_cast<long long>(validLength)).error;
    }
    auto at = static_cast<long long>(validLength);
    while (error == 0) {
        std::string_view piece;
        error = next(piece);
        if (error != 0 || piece.empty()) break;
        error = pwriteAll(fs, fd, piece.data(), piece.size(), at);
        at += static_cast<long long>(piece.size());
    }
    if (error == 0 && sync) error = fs.fsync(fd).error;
    const int closed = fs.close(fd).error;
    return error != 0 ? error : closed;
}

int appendToStep(const std::string& folder, unsigned number, std::size_t validLength,
                 std::string_view bytes, bool sync) {
    bool given = false;
    return appendPiecesToStep(
        folder, number, validLength,
        [&](std::string_view& piece) {
            piece = given ? std::string_view() : bytes;
            given = true;
            return 0;
        },
        sync);
}

int syncWhile(const std::function<int()>& sync, const std::function<void()>& whileSyncing) {
    if (!whileSyncing) return sync();
    int error = 0;
    // Two items: the sync first, on the calling thread; the work on a part
    // of its own, or after the sync where only one thread is to be used.
    runParts(2, partsFor(2, 1), [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t item = begin; item < end; ++item) {
            if (item == 0) {
                error = sync();
            } else {
                whileSyncing();
            }
        }
    });
    return error;
}

int createStep(const std::string& folder, std::span<const std::string_view> pieces, unsigned mode,
               unsigned& number, int& fd, int (*beforeFolderSync)(void*, unsigned), void* context,
               const std::function<void()>& whileSyncing) {
    FileSystem& fs = fileSystem();
    FileInfo info;
    if (!fs.stat(folder, info).ok()) {
        const FsResult made = fs.makeDirectory(folder, 0777);
        if (!made.ok() && made.error != EEXIST) return made.error;
        // The folder's own name must last too.
        if (const int error = syncDirectoryOf(fs, folder); error != 0) return error;
    } else if (!info.directory) {
        return ENOTDIR;
    }
    const std::vector<unsigned> numbers = listSteps(folder);
    number = numbers.empty() ? 1 : numbers.back() + 1;
    const auto fileMode = static_cast<mode_t>(mode & 0664);
    FsResult opened;
    // Another program's step may take a number meanwhile: the next is tried.
    for (int attempt = 0; attempt < 100; ++attempt, ++number) {
        opened = fs.open(
            stepFilePath(folder, number, ".step"),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, fileMode);
        if (opened.error != EEXIST) break;
    }
    if (!opened.ok()) return opened.error;
    fd = static_cast<int>(opened.value);
    const std::string path = stepFilePath(folder, number, ".step");
    int error = fs.fchmod(fd, fileMode).error;
    std::size_t total = 0;
    for (const std::string_view piece : pieces) total += piece.size();
    // A large step's blocks taken in one piece before it is written; a
    // small one's are found as cheaply when it is flushed.
    if (error == 0 && total >= RESERVED_STEP_FROM) {
        fs.reserveRoom(fd, static_cast<long long>(total));
    }
    for (const std::string_view piece : pieces) {
        if (error == 0) error = writeAll(fs, fd, piece);
    }
    if (error == 0) {
        error = syncWhile(
            [&] {
                int synced = fs.fsync(fd).error;
                if (synced == 0 && beforeFolderSync != nullptr) {
                    synced = beforeFolderSync(context, number);
                }
                // The step's name must last before anything it guards is changed.
                if (synced == 0) synced = syncDirectoryOf(fs, path);
                return synced;
            },
            whileSyncing);
    }
    if (error != 0) {
        fs.close(fd);
        fd = -1;
        removeStep(folder, number);
    }
    return error;
}

int readRecordsAt(int fd, const std::vector<std::uint64_t>& offsets, std::string& bytes) {
    constexpr std::size_t RECORD = POINT_RECORD_SIZE;
    constexpr std::size_t RUN_LIMIT = std::size_t{1} << 20;
    FileSystem& fs = fileSystem();
    // Read straight into their place, the records one after another.
    bytes.resize(offsets.size() * RECORD);
    std::size_t filled = 0;
    for (std::size_t i = 0; i < offsets.size();) {
        // Adjacent records are read as one run.
        std::size_t j = i + 1;
        while (j < offsets.size() && offsets[j] == offsets[j - 1] + RECORD &&
               (j - i) * RECORD < RUN_LIMIT) {
            ++j;
        }
        const std::size_t want = (j - i) * RECORD;
        std::size_t got = 0;
        while (got < want) {
            const FsResult n = fs.pread(fd, bytes.data() + filled + got, want - got,
                                        static_cast<long long>(offsets[i] + got));
            if (!n.ok()) {
                bytes.clear();
                return n.error;
            }
            if (n.value == 0) break;
            got += static_cast<std::size_t>(n.value);
        }
        filled += got;
        if (got < want) break;  // the file ends here
        i = j;
    }
    bytes.resize(filled);
    return 0;
}

void removeStep(const std::string& folder, unsigned number) {
    FileSystem& fs = fileSystem();
    // The step file last: while it stands, its kept files are its own.
    fs.unlink(stepFilePath(folder, number, ".old"));
    fs.unlink(stepFilePath(folder, number, ".new"));
    fs.unlink(stepFilePath(folder, number, ".step"));
}

void trimHistory(const std::string& folder, unsigned number) {
    std::vector<unsigned> numbers = listSteps(folder);
    // The steps just below the new one that were undone, or never began.
    for (auto it = std::lower_bound(numbers.begin(), numbers.end(), number);
         it != numbers.begin();) {
        --it;
        StepMark mark{};
        const bool undone =
            lastMark(stepFilePath(folder, *it, ".step"), mark) && mark == StepMark::Undone;
        if (!undone && !neverBegan(folder, *it)) break;
        removeStep(folder, *it);
        it = numbers.erase(it);
    }
    const HistoryLimits limits = historyLimits();
    std::vector<std::uint64_t> sizes;
    std::uint64_t total = 0;
    for (const unsigned n : numbers) {
        sizes.push_back(stepBytes(folder, n));
        total += sizes.back();
    }
    // The oldest go first; the new step stays, alone if need be.
    std::size_t first = 0;
    while (numbers.size() - first > 1 && numbers[first] != number &&
           (numbers.size() - first > limits.steps || total > limits.bytes)) {
        removeStep(folder, numbers[first]);
        total -= sizes[first];
        ++first;
    }
    // Not made durable: a removed step that comes back after a crash is
    // one undone below a newer step, which no redo takes, or an old one.
}
