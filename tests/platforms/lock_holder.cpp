// Another program that holds locks on a job's files, for the tests of
// locks between processes. It reads commands from its standard input, one
// a line, and answers each with one line on its standard output:
//
//   lock PATH shared|exclusive   the file's own lock: held, busy, unavailable
//                                or refused
//   beside PATH                  the lock file PATH (made when missing)
//   release                      lets the lock go: released
//   open PATH                    opens the file without a lock: opened or the
//                                errno text
//   close                        closes it: closed
//
// It ends at the end of its input, letting go of what it holds.
#include <fcntl.h>

#include <iostream>
#include <sstream>
#include <string>

#include "jobdata/file_lock.h"
#include "jobdata/file_system.h"
#include "tests/platforms/lock_words.h"

int main() {
    FileLock lock;
    int opened = -1;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string command, path, kind;
        words >> command >> path >> kind;
        std::string answer = "unknown command";
        if (command == "lock") {
            answer = testjob::lockOutcomeWord(
                lock.lockFile(path, kind == "exclusive" ? LockKind::Exclusive : LockKind::Shared));
        } else if (command == "beside") {
            answer = testjob::lockOutcomeWord(lock.lockBeside(path));
        } else if (command == "release") {
            lock.release();
            answer = "released";
        } else if (command == "open") {
            const FsResult result = fileSystem().open(path, O_RDONLY);
            if (result.ok()) opened = static_cast<int>(result.value);
            answer = result.ok() ? "opened" : errorText(result.error);
        } else if (command == "close") {
            if (opened >= 0) fileSystem().close(opened);
            opened = -1;
            answer = "closed";
        }
        std::cout << answer << std::endl;
    }
    return 0;
}
