// Another process on POSIX systems: posix_spawn with pipes for its
// standard streams.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <thread>

#include "tests/platforms/child_process.h"

// Runs a child program over three pipes. A call to start makes the pipes, spawns the child and
// keeps this process's ends in Streams; ask then trades one line at a time, and finish closes the
// input, drains the other two pipes and reaps the child. A pid above zero marks a child still to
// be waited for, which finish and the destructor both test.
extern char** environ;

namespace testjob {
namespace {

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // With -1 stored, a second call does nothing, so a descriptor number reused elsewhere is not
    // closed by mistake.
    fd = -1;
}

// Everything until the end of the stream.
std::string readAll(int fd) {
    std::string bytes;
    char piece[4096];
    for (;;) {
        const ssize_t got = ::read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return bytes;
        bytes.append(piece, static_cast<std::size_t>(got));
    }
}

}  // namespace

struct ChildProcess::Streams {
    pid_t pid = -1;
    int input = -1, output = -1, errors = -1;
};

ChildProcess::ChildProcess() : streams_(std::make_unique<Streams>()) {}

ChildProcess::~ChildProcess() {
    if (streams_->pid > 0) finish();
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0) return false;
    if (::pipe(out) != 0 || ::pipe(err) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child keeps only 0, 1 and 2: a leftover copy of in[1] would stop it from ever seeing the
    // end of its own input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> words;
#ifdef CHILD_EMULATOR
    // A program of another processor, which this system cannot start itself.
    std::istringstream emulator(CHILD_EMULATOR);
    for (std::string word; emulator >> word;) words.push_back(word);
#endif
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of words, which must not change or grow until the
    // spawn is done.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawnp(&streams_->pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While this process held out[1] or err[1], readAll would never reach the end of those
    // streams.
    for (int fd : {in[0], out[1], err[1]}) ::close(fd);
    streams_->input = in[1];
    streams_->output = out[0];
    streams_->errors = err[0];
    if (spawned != 0) {
        streams_->pid = -1;
        closeFd(streams_->input);
        closeFd(streams_->output);
        closeFd(streams_->errors);
        return false;
    }
    return true;
}

std::string ChildProcess::ask(const std::string& line) {
    const std::string sent = line + "\n";
    std::size_t done = 0;
    // A pipe may take only part of the line, so the rest is sent from where the last write
    // stopped.
    while (done < sent.size()) {
        const ssize_t put = ::write(streams_->input, sent.data() + done, sent.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return "";
        done += static_cast<std::size_t>(put);
    }
    std::string answer;
    char byte = 0;
    for (;;) {
        // One byte at a time, so that nothing after the line end is consumed: it stays in the pipe
        // for the next ask or for finish.
        const ssize_t got = ::read(streams_->output, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || byte == '\n') break;
        answer += byte;
    }
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return answer;
}

int ChildProcess::finish() {
    if (streams_->pid <= 0) return -1;
    closeFd(streams_->input);
    // Both streams at once, so that neither fills while the other is read.
    std::thread errorReader([this] { errors_ = readAll(streams_->errors); });
    output_ = readAll(streams_->output);
    // The thread uses the errors descriptor and fills errors_, so it must be done before either is
    // touched here.
    errorReader.join();
    closeFd(streams_->output);
    closeFd(streams_->errors);
    int status = 0;
    while (::waitpid(streams_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    streams_->pid = -1;
    // An exit with 3 gives 3; a child ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testjob
