// Another process on Windows: CreateProcessW with pipes for its standard
// streams.
#include <windows.h>

#include <thread>

#include "jobdata/file_system_windows.h"
#include "tests/platforms/child_process.h"

namespace testjob {
namespace {

// Taking the handle by reference lets the reset reach the caller, so closing the same handle twice
// does nothing.
void closeHandle(HANDLE& handle) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

std::string readAll(HANDLE handle) {
    std::string bytes;
    char piece[4096];
    DWORD got = 0;
    // A pipe's ReadFile fails once its last write end is closed, which ends the loop when the
    // child is gone.
    while (ReadFile(handle, piece, sizeof piece, &got, nullptr) && got > 0) {
        bytes.append(piece, got);
    }
    return bytes;
}

// One word of a command line as the C runtime splits it again: quoted,
// with the backslashes before a quote doubled.
std::wstring quoted(const std::wstring& word) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: a\"b gets 1 * 2 + 1 = 3 of them before
        // its quote, while those in C:\job stay single.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    // The closing quote follows, so a word ending in one backslash gets two; otherwise that quote
    // would be taken as part of the word.
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

std::wstring wide(const std::string& text) {
    std::wstring converted;
    utf8ToWide(text, converted);
    return converted;
}

// A pipe whose end for this process is not inherited.
bool makePipe(HANDLE& read, HANDLE& write, bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherit, 0)) return false;
    // Both ends were made inheritable. A child that inherited the write end of its own input would
    // never see that input end.
    SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
    return true;
}

}  // namespace

struct ChildProcess::Streams {
    // Valid only between a successful start() and finish(), which the destructor and finish()
    // test.
    HANDLE process = INVALID_HANDLE_VALUE;
    HANDLE input = INVALID_HANDLE_VALUE, output = INVALID_HANDLE_VALUE,
           errors = INVALID_HANDLE_VALUE;
};

ChildProcess::ChildProcess() : streams_(std::make_unique<Streams>()) {}

// Waits for a child still running, so this can block until it exits.
ChildProcess::~ChildProcess() {
    if (streams_->process != INVALID_HANDLE_VALUE) finish();
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder) {
    HANDLE inRead, outWrite, errWrite;
    if (!makePipe(inRead, streams_->input, true) || !makePipe(streams_->output, outWrite, false) ||
        !makePipe(streams_->errors, errWrite, false)) {
        return false;
    }
    std::wstring line = quoted(wide(program));
    for (const std::string& arg : args) line += L" " + quoted(wide(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION created{};
    const std::wstring where = wide(folder);
    // CreateProcessW may write into the command line, hence the mutable data(). Handles must be
    // inherited for the three standard streams to reach the child.
    const bool started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       folder.empty() ? nullptr : where.c_str(), &startup, &created) != 0;
    // The child has its own copies by now. Were these write ends left open here, readAll() would
    // never reach the end.
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        closeHandle(streams_->input);
        closeHandle(streams_->output);
        closeHandle(streams_->errors);
        return false;
    }
    CloseHandle(created.hThread);
    streams_->process = created.hProcess;
    return true;
}

std::string ChildProcess::ask(const std::string& line) {
    const std::string sent = line + "\n";
    DWORD put = 0;
    if (!WriteFile(streams_->input, sent.data(), static_cast<DWORD>(sent.size()), &put, nullptr)) {
        return "";
    }
    std::string answer;
    char byte = 0;
    DWORD got = 0;
    // One byte at a time, so that nothing after the newline is taken from the next ask() or from
    // finish().
    while (ReadFile(streams_->output, &byte, 1, &got, nullptr) && got == 1 && byte != '\n') {
        answer += byte;
    }
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return answer;
}

int ChildProcess::finish() {
    if (streams_->process == INVALID_HANDLE_VALUE) return -1;
    // Ends the input first, so a child that reads until its end can exit.
    closeHandle(streams_->input);
    // Both streams are drained at once: a child blocked on a full error pipe would never close its
    // output.
    std::thread errorReader([this] { errors_ = readAll(streams_->errors); });
    output_ = readAll(streams_->output);
    errorReader.join();
    closeHandle(streams_->output);
    closeHandle(streams_->errors);
    WaitForSingleObject(streams_->process, INFINITE);
    DWORD status = 0;
    const bool known = GetExitCodeProcess(streams_->process, &status) != 0;
    closeHandle(streams_->process);
    // Large statuses turn negative: 0xC0000005 gives -1073741819.
    return known ? static_cast<int>(status) : -1;
}

}  // namespace testjob
