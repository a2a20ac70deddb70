// Standard output through a descriptor (see standard_output.h).
#include "svjob/standard_output.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "jobdata/standard_descriptors.h"
#include "svjob/command_line.h"

namespace svjob {

// Gathers stream output in a fixed buffer and passes it to a descriptor, remembering the first
// error. Small pieces wait until the buffer fills, a flush comes or the object is destroyed. Flush
// before reading error() or calling statusAfterOutput, since bytes still buffered have not been
// tried.
DescriptorOutput::DescriptorOutput(int fd, int closedError) : fd_(fd), closedError_(closedError) {
    setp(buffer_, buffer_ + sizeof buffer_);
}

DescriptorOutput::~DescriptorOutput() {
    drain();
}

bool DescriptorOutput::drain() {
    const char* from = pbase();
    const auto left = static_cast<std::size_t>(pptr() - pbase());
    // The pointers are reset before writing, so the buffer counts as empty even after a failure;
    // from and left still describe the old bytes.
    setp(buffer_, buffer_ + sizeof buffer_);
    return writeAll(from, left);
}

bool DescriptorOutput::writeAll(const char* from, std::size_t left) {
    if (left > 0 && error_ == 0) error_ = closedError_;
    // After a failure the rest is dropped: nothing more can reach the reader.
    while (error_ == 0 && left > 0) {
        const long long put = kyt::writeDescriptor(fd_, from, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, so EIO stands in and the loop cannot spin.
            error_ = put < 0 ? errno : EIO;
            break;
        }
        from += put;
        left -= static_cast<std::size_t>(put);
    }
    return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!drain()) return traits_type::eof();
    // An eof argument asks only for a flush; not_eof reports success without storing a character.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
    // A large piece goes out as it is, not copied through the buffer.
    if (count >= static_cast<std::streamsize>(WHOLE_PIECE)) {
        // Buffered bytes go first, keeping the output in order.
        if (!drain() || !writeAll(text, static_cast<std::size_t>(count))) return 0;
        return count;
    }
    std::streamsize done = 0;
    while (done < count) {
        // With 40 bytes of room, a piece of 100 copies 40, drains, then copies 60. An exactly
        // filled buffer waits for the next write.
        if (pptr() == epptr() && !drain()) return done;
        const std::streamsize room = epptr() - pptr();
        const std::streamsize part = std::min(room, count - done);
        std::memcpy(pptr(), text + done, static_cast<std::size_t>(part));
        pbump(static_cast<int>(part));
        done += part;
    }
    return done;
}

int DescriptorOutput::sync() {
    return drain() ? 0 : -1;
}

int statusAfterOutput(int status, const DescriptorOutput& output, std::ostream& err) {
    if (output.error() == 0) return status;
    if (output.error() != EPIPE) {
        err << "svjob: standard output: " << std::strerror(output.error()) << "\n";
    }
    return EXIT_TROUBLE;
}

}  // namespace svjob
