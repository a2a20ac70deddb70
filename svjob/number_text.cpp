// Shortest round-trip number texts and their strict readers.
#include "svjob/number_text.h"

#include <charconv>
#include <cmath>

namespace svjob {
namespace {

template <typename Number>
void appendShortest(std::string& text, Number value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

template <typename Number>
std::string shortestText(Number value) {
    std::string text;
    appendShortest(text, value);
    return text;
}

template <typename Number>
bool readFinite(std::string_view text, Number& value) {
    if (text.empty()) return false;
    // from_chars takes no '+' and no blanks; a leading '+' is refused too, so
    // one rule holds for every field.
    Number parsed{};
    auto result =
        std::from_chars(text.data(), text.data() + text.size(), parsed, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    if (!std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

}  // namespace

std::string doubleText(double value) {
    return shortestText(value);
}

std::string floatText(float value) {
    return shortestText(value);
}

void appendDoubleText(std::string& text, double value) {
    appendShortest(text, value);
}

void appendFloatText(std::string& text, float value) {
    appendShortest(text, value);
}

void appendWholeText(std::string& text, long value) {
    appendShortest(text, value);
}

double floatAsDecimal(float value) {
    double decimal = static_cast<double>(value);
    if (std::isfinite(value)) readFiniteDouble(floatText(value), decimal);
    return decimal;
}

std::string countedText(std::size_t count, const char* word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

bool readFiniteDouble(std::string_view text, double& value) {
    return readFinite(text, value);
}

bool readFiniteFloat(std::string_view text, float& value) {
    return readFinite(text, value);
}

bool readWholeNumber(std::string_view text, long low, long high, long& value) {
    if (text.empty() || text.front() == '+') return false;
    long parsed = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return false;
    if (parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

}  // namespace svjob
