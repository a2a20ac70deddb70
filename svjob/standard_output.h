// svjob's standard output: a stream buffer on a descriptor that keeps the
// errno of the first write that failed, so that the end of the run can say
// why the output was lost (or stay quiet when its reader has gone).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <streambuf>

namespace svjob {

class DescriptorOutput : public std::streambuf {
public:
    // `closedError` (an errno, 0 for none) marks a descriptor that was
    // closed when svjob started: the first byte written fails with it, and
    // a run that writes nothing there has lost nothing.
    explicit DescriptorOutput(int fd, int closedError = 0);
    ~DescriptorOutput() override;
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // The errno of the first failed write, 0 while every byte went out.
    int error() const { return error_; }

    // Bytes gathered before they are written.
    static constexpr std::size_t BUFFER_SIZE = 65536;
    // A piece of at least this many is written as it is: copying it into
    // the buffer would cost more than a write of its own.
    static constexpr std::size_t WHOLE_PIECE = BUFFER_SIZE / 4;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Writes the buffered bytes; false (error_ set) when they did not all go.
    bool drain();
    // Writes `count` bytes from `from` (nothing after a failure); false
    // (error_ set) when they did not all go.
    bool writeAll(const char* from, std::size_t count);

    int fd_;
    int closedError_;
    int error_ = 0;
    char buffer_[BUFFER_SIZE];
};

// The exit status once the output is flushed: `status` when every byte
// went out, else EXIT_TROUBLE. A reader that has gone (EPIPE, as `| head`
// leaves it) ends the run quietly; any other failure is told on `err`.
int statusAfterOutput(int status, const DescriptorOutput& output, std::ostream& err);

}  // namespace svjob
