// Checks and formats the table file's name pattern (see table_format_name.h).
#include "jobdata/table_format_name.h"

#include <cctype>
#include <cstdio>

namespace kyt {
namespace {

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Skips at most two digits at `i`; false when there are more.
bool skipShortNumber(std::string_view s, size_t& i) {
    size_t start = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    return i - start <= 2;
}

// Checks one conversion after its '%' at `i`; moves `i` past it.
bool skipIntegerConversion(std::string_view s, size_t& i) {
    while (i < s.size() && (s[i] == '-' || s[i] == '+' || s[i] == ' ' || s[i] == '0')) ++i;
    if (!skipShortNumber(s, i)) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!skipShortNumber(s, i)) return false;
    }
    if (i < s.size() && s[i] == 'l') ++i;
    if (i < s.size() && (s[i] == 'd' || s[i] == 'i')) {
        ++i;
        return true;
    }
    return false;
}

bool hasLongModifier(std::string_view s) {
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (s[i] == '%' && s[i + 1] == '%') {
            ++i;
        } else if (s[i] == '%') {
            while (i < s.size() && s[i] != 'd' && s[i] != 'i') {
                if (s[i] == 'l') return true;
                ++i;
            }
            return false;
        }
    }
    return false;
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string fallbackName(std::string_view pattern, int number) {
    std::string name;
    for (char c : pattern) {
        // A NUL would end the name where the file system reads it.
        if (c != '%' && c != '/' && c != '\0') name += c;
    }
    return name + std::to_string(number);
}

}  // namespace

bool namePatternIsSafe(std::string_view pattern) {
    int conversions = 0;
    for (size_t i = 0; i < pattern.size();) {
        if (pattern[i] == '\0') return false;
        if (pattern[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i < pattern.size() && pattern[i] == '%') {
            ++i;
            continue;
        }
        if (!skipIntegerConversion(pattern, i)) return false;
        ++conversions;
    }
    return conversions == 1;
}

std::string formatTableName(std::string_view pattern, int number) {
    if (!namePatternIsSafe(pattern)) return fallbackName(pattern, number);
    std::string format(pattern);
    char buffer[512];
    // The pattern was checked above: one integer conversion, short widths.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int length =
        hasLongModifier(pattern)
            ? std::snprintf(buffer, sizeof buffer, format.c_str(), static_cast<long>(number))
            : std::snprintf(buffer, sizeof buffer, format.c_str(), number);
#pragma GCC diagnostic pop
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) {
        return fallbackName(pattern, number);
    }
    std::string name(buffer, static_cast<size_t>(length));
    return isPlainName(name) ? name : fallbackName(pattern, number);
}

}  // namespace kyt
