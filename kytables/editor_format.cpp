// Cell text for the table editor: format checking, printing and fitting.
#include "kytables/editor_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "compiler/gcc_restrict.h"
#include "kytables/table_file.h"

namespace kyt {

namespace {

// Prints a cell's number through a printf-like format that is checked first. formatCell() takes
// the format apart, falls back to the column type's default when it is refused, prints the value
// and fits the text to the column. The text around the conversion is kept apart and never reaches
// snprintf. Exact text, without a format or a width, takes its own short way through to_chars.
bool conversionFits(char c, int columnType) {
    if (columnType == COL_UNSIGNED) return std::strchr("udixX", c) != nullptr;
    return std::strchr("fFeEgG", c) != nullptr;
}

// Reads at most two digits at format[i]; -1 when there are none.
int readNumber(const std::string& format, std::size_t& i, bool& tooLong) {
    // Stays -1 without a digit, which tells "no width given" from a width of 0.
    int value = -1;
    int digits = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        value = (value < 0 ? 0 : value * 10) + (format[i] - '0');
        ++i;
        ++digits;
    }
    tooLong = digits > 2;
    return value;
}

}  // namespace

// Splits the format into prefix, one conversion and suffix. "%08.3f m" gives flag '0', width 8,
// precision 3, conversion 'f' and suffix " m". `out` is written only when the whole text passed.
bool parseCellFormat(const std::string& format, int columnType, CellFormat& out) {
    CellFormat result;
    bool seen = false;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            return false;  // a cell is one line of plain characters
        }
        if (c != '%') {
            (seen ? result.suffix : result.prefix) += c;
            ++i;
            continue;
        }
        // "%%" is kept as a single '%', since prefix and suffix are joined on as they are, not
        // printed through snprintf.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            (seen ? result.suffix : result.prefix) += '%';
            i += 2;
            continue;
        }
        if (seen) return false;  // a second conversion would read a missing argument
        ++i;
        // A leading 0 is taken as a flag here, so the width read next starts at another digit. A
        // repeated flag is kept once.
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr) {
            if (result.flags.find(format[i]) == std::string::npos) result.flags += format[i];
            ++i;
        }
        bool tooLong = false;
        result.width = readNumber(format, i, tooLong);
        if (tooLong) return false;
        if (i < format.size() && format[i] == '.') {
            ++i;
            result.precision = readNumber(format, i, tooLong);
            if (tooLong) return false;
            if (result.precision < 0) result.precision = 0;  // "%.f" means precision 0
        }
        // Also refuses a '%' at the end, and '*' or a length such as the 'l' in "%lu", which would
        // make snprintf expect other arguments.
        if (i >= format.size() || !conversionFits(format[i], columnType)) return false;
        result.conversion = format[i];
        if (std::strchr("udi", result.conversion) != nullptr) {
            // '#' has no meaning for decimal conversions (undefined in C).
            std::size_t hash = result.flags.find('#');
            if (hash != std::string::npos) result.flags.erase(hash, 1);
        }
        ++i;
        seen = true;
    }
    // Text without a conversion would show the same in every cell, whatever its value.
    if (!seen) return false;
    out = result;
    return true;
}

CellFormat defaultCellFormat(int columnType) {
    CellFormat f;
    if (columnType == COL_UNSIGNED) {
        f.conversion = 'u';
    } else {
        f.conversion = 'f';
        f.precision = 3;
    }
    return f;
}

std::string applyCellFormat(const CellFormat& format, double value) {
    // The conversion is rebuilt from checked parts only, so the text given
    // to snprintf is always one known conversion with its one argument.
    std::string spec = "%" + format.flags;
    if (format.width >= 0) spec += std::to_string(format.width);
    GCC_RESTRICT_FALSE_POSITIVE_BEGIN
    if (format.precision >= 0) spec += "." + std::to_string(format.precision);
    GCC_RESTRICT_FALSE_POSITIVE_END
    spec += format.conversion;

    // Widths and precisions of two digits fit: the largest double under "%.99f" takes a sign, 309
    // digits, a point and 99 decimals, 410 characters.
    char buffer[512];
    int n = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (std::strchr("fFeEgG", format.conversion) != nullptr) {
        n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    } else {
        // Converting a double outside the range of unsigned is undefined, so the value is clamped
        // first: -3 gives 0, 70000 gives 65535, a NaN or infinity gives 0. The cast then cuts
        // decimals: 2.9 gives 2.
        double clamped = std::isfinite(value) ? std::fmin(std::fmax(value, 0.0), 65535.0) : 0.0;
        unsigned whole = static_cast<unsigned>(clamped);
        // The argument must have the type the conversion reads: int for 'd' and 'i', unsigned for
        // the others.
        if (format.conversion == 'd' || format.conversion == 'i') {
            n = std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<int>(whole));
        } else {
            n = std::snprintf(buffer, sizeof buffer, spec.c_str(), whole);
        }
    }
#pragma GCC diagnostic pop
    std::string text;
    // snprintf returns the length the full text would have, so `n` at or above the buffer size
    // means it was cut. A negative `n`, an error, leaves the text empty.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        text.assign(buffer, static_cast<std::size_t>(n));
    } else if (n > 0) {
        text.assign(static_cast<std::size_t>(n), '*');  // wider than any column anyway
    }
    return format.prefix + text + format.suffix;
}

// Right-aligns, and gives up blanks before digits: in width 6, "  12.50" becomes " 12.50", while
// "1234567" becomes six stars rather than a cut number that reads as another one.
std::string fitToWidth(const std::string& text, int width) {
    if (width <= 0) return std::string();
    std::size_t w = static_cast<std::size_t>(width);
    std::string t = text;
    // Text that fits keeps its own blanks, so a left-aligned "12   " is not shifted.
    if (t.size() > w) {
        std::size_t first = t.find_first_not_of(' ');
        std::size_t last = t.find_last_not_of(' ');
        t = first == std::string::npos ? std::string() : t.substr(first, last - first + 1);
    }
    if (t.size() > w) return std::string(w, '*');
    return std::string(w - t.size(), ' ') + t;
}

std::string formatCell(const std::string& format, int columnType, double value, int width) {
    CellFormat f;
    if (!parseCellFormat(format, columnType, f)) f = defaultCellFormat(columnType);
    return fitToWidth(applyCellFormat(f, value), width);
}

std::string exactCellText(int columnType, double value) {
    char buffer[64];
    if (columnType == COL_UNSIGNED) {
        double clamped = std::isfinite(value) ? std::fmin(std::fmax(value, 0.0), 65535.0) : 0.0;
        auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<unsigned>(clamped));
        return std::string(buffer, r.ptr);
    }
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 gives "0.1" and no digit is lost to a cell's rounding.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

}  // namespace kyt
