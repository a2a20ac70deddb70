// Checking what the user typed into a cell before it is stored.
#include "kytables/editor_entry.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "kytables/table_file.h"

namespace kyt {

namespace {

// Turns the text typed into a cell into a number, or into a message saying why it is none.
// parseEntry() trims the blanks, refuses an empty entry and picks the check by column type. Both
// checks look at the characters first and only then convert, and `value` is set on success alone,
// so a refused entry leaves the caller's number untouched.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string trimBlanks(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t");
    // With blanks only, `first` is npos, and substr() would throw.
    if (first == std::string::npos) return std::string();
    std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The plain decimal form, checked by hand: strtod and from_chars would also
// take forms a surveyor never means (hex, "inf", "nan").
bool isDecimalNumber(const std::string& t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    // Digits on either side of the point will do: "5." and ".5" pass, "." and "+" do not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) ++i, ++expDigits;
        // An 'e' needs its digits: "1e5" passes, "1e" and "1e+" do not.
        if (expDigits == 0) return false;
    }
    return i == t.size();
}

// isDecimalNumber() refuses empty text, so looking at t[0] after it is in range.
bool parseDouble(const std::string& t, double& value, std::string& why) {
    if (!isDecimalNumber(t)) {
        why = "Not a number: " + t;
        return false;
    }
    // from_chars reads the C decimal point whatever the locale; it takes no '+'.
    std::size_t start = t[0] == '+' ? 1 : 0;
    double v = 0.0;
    auto r = std::from_chars(t.data() + start, t.data() + t.size(), v);
    // The form says nothing about the size: "1e400" is well formed but does not fit a double, and
    // gets a message of its own.
    if (r.ec == std::errc::result_out_of_range || !std::isfinite(v)) {
        why = "Number out of range: " + t;
        return false;
    }
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
        why = "Not a number: " + t;
        return false;
    }
    value = v;
    return true;
}

bool parseUnsigned(const std::string& t, double& value, std::string& why) {
    std::size_t start = !t.empty() && t[0] == '+' ? 1 : 0;
    // False for "" and for a lone "+", where no digit follows.
    bool allDigits = start < t.size();
    for (std::size_t i = start; i < t.size(); ++i) allDigits = allDigits && isDigit(t[i]);
    unsigned long v = 0;
    if (allDigits) {
        auto r = std::from_chars(t.data() + start, t.data() + t.size(), v);
        // From here the flag also stands for the range: "65535" passes, "70000" does not, and a
        // number too long for `v` fails through `ec`.
        allDigits = r.ec == std::errc() && v <= 65535;
    }
    if (!allDigits) {
        why = "Not a whole number from 0 to 65535: " + t;
        return false;
    }
    value = static_cast<double>(v);
    return true;
}

}  // namespace

bool parseEntry(const std::string& text, int columnType, double& value, std::string& why) {
    std::string t = trimBlanks(text);
    if (t.empty()) {
        why = "No number entered";
        return false;
    }
    if (columnType == COL_UNSIGNED) return parseUnsigned(t, value, why);
    return parseDouble(t, value, why);
}

}  // namespace kyt
