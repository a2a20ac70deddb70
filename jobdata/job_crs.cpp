// The job's CRS file as text.
#include "jobdata/job_crs.h"

#include <charconv>

namespace {

// Cuts the first line off `text` and returns it as a view into the same characters, so the
// caller's buffer must outlive it. Without an LF the whole rest is the line; at the end of the
// text it is empty.
std::string_view lineOf(std::string_view& text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

bool readEpsgName(std::string_view text, int& code) {
    if (text.size() < 6) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const char c = text[i];
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (upper != "EPSG"[i]) return false;
    }
    if (text[4] != ':') return false;
    const std::string_view digits = text.substr(5);
    // Nine digits at most keep the value within a 32-bit int, and the test of the first one
    // refuses signs and leading zeros, such as "EPSG:025832".
    if (digits.empty() || digits.size() > 9 || digits.front() < '1' || digits.front() > '9') {
        return false;
    }
    int value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars stops at the first non-digit without an error, so "EPSG:258x" is caught only by
    // the end pointer.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return false;
    code = value;
    return true;
}

std::string epsgName(int code) {
    return "EPSG:" + std::to_string(code);
}

std::string epsgUrn(int code) {
    return "urn:ogc:def:crs:EPSG::" + std::to_string(code);
}

bool readJobCrs(std::string_view text, JobCrs& crs, std::string& error) {
    // A refusal further down can still leave the code of the first line in `crs`.
    crs = JobCrs{};
    const std::string_view first = lineOf(text);
    int code = 0;
    if (readEpsgName(first, code)) {
        crs.epsg = code;
    } else if (first != "none") {
        error = "the first line is neither EPSG:N nor none";
        return false;
    }
    // A missing or empty second line keeps the default, x as the easting.
    const std::string_view second = lineOf(text);
    if (second == "easting y") {
        crs.eastingIsY = true;
    } else if (second != "easting x" && !second.empty()) {
        error = "the second line is neither \"easting x\" nor \"easting y\"";
        return false;
    }
    while (!text.empty()) {
        // Blank lines at the end are accepted; each call takes at least one character, so the loop
        // ends.
        if (!lineOf(text).empty()) {
            error = "more than two lines";
            return false;
        }
    }
    return true;
}

std::string jobCrsText(const JobCrs& crs) {
    return (crs.epsg ? epsgName(*crs.epsg) : std::string("none")) + "\n" +
           (crs.eastingIsY ? "easting y\n" : "easting x\n");
}
