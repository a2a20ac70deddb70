// The numbers svjob writes into its exports, for any value: the shortest
// text and the text with a number of decimals are byte for byte what
// std::to_chars writes, within the room they are given, and a float's
// decimal double is what its shortest text reads as.
//
// Input: a byte of mode (bit 0: a float; bit 1: a survey's value, a whole
// number of 2^-k, k the next byte), a byte of decimals, then the value's
// bits (a u64, of which a float takes the low 32).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz_input.h"
#include "svjob/number_text.h"

namespace {

template <typename Float>
std::string toChars(Float value) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string toFixed(double value, int decimals) {
    char text[512];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    fuzz::check(written.ec == std::errc(), "the fixed text fits");
    return std::string(text, written.ptr);
}

// The text written into exactly `room` bytes of their own, so that a
// write past them is caught.
template <typename Write>
std::string writtenIn(std::size_t room, Write write) {
    const std::unique_ptr<char[]> at(new char[room]);
    const char* begin = at.get();
    const char* end = write(at.get(), at.get() + room);
    fuzz::check(end >= begin && end <= begin + room, "a text ends within its room");
    return std::string(begin, end);
}

template <typename Float>
void checkShortest(Float value) {
    const std::string expected = toChars(value);
    fuzz::check(
        writtenIn(24, [&](char* at, char* end) { return svjob::shortestChars(at, end, value); }) ==
            expected,
        "the shortest text is what to_chars writes");
    std::string appended = "x";
    if constexpr (sizeof(Float) == sizeof(double)) {
        fuzz::check(svjob::doubleText(value) == expected, "a double's text is its shortest");
        svjob::appendDoubleText(appended, value);
    } else {
        fuzz::check(svjob::floatText(value) == expected, "a float's text is its shortest");
        svjob::appendFloatText(appended, value);
        double decimal = 0.0;
        if (std::isfinite(value)) {
            const double asDecimal = svjob::floatAsDecimal(value);
            fuzz::check(svjob::readFiniteDouble(expected, decimal) &&
                            std::memcmp(&decimal, &asDecimal, sizeof decimal) == 0,
                        "a float's decimal double is what its text reads as");
        }
    }
    fuzz::check(appended == "x" + expected, "an appended text is the same text");
}

void checkFixed(double value, int decimals) {
    if (!std::isfinite(value)) return;
    const std::string expected = toFixed(value, decimals);
    fuzz::check(writtenIn(std::max<std::size_t>(expected.size(), 48),
                          [&](char* at, char* end) {
                              return svjob::fixedChars(at, end, value, decimals);
                          }) == expected,
                "a text with decimals is what to_chars writes");
    std::string appended;
    svjob::appendFixedText(appended, value, decimals);
    fuzz::check(appended == expected, "an appended text with decimals is the same text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const int decimals = in.byte() % 81;
    const int scale = (mode & 2u) ? in.byte() % 64 : 0;
    const std::uint64_t bits = in.u64();
    if (mode & 1u) {
        float value;
        if (mode & 2u) {
            value =
                std::ldexp(static_cast<float>(static_cast<std::int32_t>(bits) % (1 << 24)), -scale);
        } else {
            const auto low = static_cast<std::uint32_t>(bits);
            std::memcpy(&value, &low, sizeof value);
        }
        checkShortest(value);
        checkFixed(static_cast<double>(value), decimals);
    } else {
        double value;
        if (mode & 2u) {
            value = std::ldexp(
                static_cast<double>(static_cast<std::int64_t>(bits) % (std::int64_t{1} << 53)),
                -scale);
        } else {
            std::memcpy(&value, &bits, sizeof value);
        }
        checkShortest(value);
        checkFixed(value, decimals);
    }
    return 0;
}
