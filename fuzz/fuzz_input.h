// What every fuzz target shares: reading its input as a stream of small
// numbers and bytes, and stopping the run at a broken property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fuzz {

// The input, taken from the front. Past its end every read gives zero and
// every take gives nothing, so a target never reads outside the input.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : bytes_(reinterpret_cast<const char*>(data), size) {}

    bool empty() const { return pos_ >= bytes_.size(); }
    std::size_t left() const { return bytes_.size() - pos_; }

    std::uint8_t byte() { return empty() ? 0 : static_cast<std::uint8_t>(bytes_[pos_++]); }
    std::uint16_t u16() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | (byte() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | (std::uint32_t{u16()} << 16);
    }
    std::uint64_t u64() {
        const std::uint64_t low = u32();
        return low | (std::uint64_t{u32()} << 32);
    }

    // Up to n bytes (fewer at the end of the input).
    std::string_view take(std::size_t n) {
        const std::string_view part = bytes_.substr(pos_, n);
        pos_ += part.size();
        return part;
    }
    std::string_view rest() { return take(left()); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// A property the code must keep: when it does not, the run stops here, so
// the fuzzer keeps the input and the replay test fails.
inline void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

}  // namespace fuzz

// libFuzzer's entry point, which each target defines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
