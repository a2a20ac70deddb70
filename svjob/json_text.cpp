// JSON strings and numbers.
#include "svjob/json_text.h"

#include <cmath>
#include <cstdio>

#include "jobdata/visible_text.h"
#include "svjob/number_text.h"

namespace svjob {

void appendJsonString(std::string& json, std::string_view text) {
    // JSON is UTF-8: a printable character stays as it is; the controls (C0,
    // DEL and the C1 range, which a terminal showing the file would obey)
    // are escaped, and a byte that is no part of valid UTF-8, which JSON
    // cannot hold, stands as U+FFFD.
    const auto escape = [&json](unsigned code) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
        json += escaped;
    };
    json += '"';
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text[0]);
        std::size_t taken = 1;
        if (byte == '"' || byte == '\\') {
            json += '\\';
            json += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7f) {
            escape(byte);
        } else if (byte < 0x80) {
            json += static_cast<char>(byte);
        } else if (const std::size_t length = printableUtf8Length(text); length > 0) {
            json.append(text.substr(0, length));
            taken = length;
        } else if (byte == 0xc2 && text.size() > 1 && static_cast<unsigned char>(text[1]) >= 0x80 &&
                   static_cast<unsigned char>(text[1]) <= 0x9f) {
            escape(static_cast<unsigned char>(text[1]));
            taken = 2;
        } else {
            escape(0xfffd);
        }
        text.remove_prefix(taken);
    }
    json += '"';
}

void appendJsonNumber(std::string& json, double value) {
    if (std::isfinite(value)) {
        appendDoubleText(json, value);
    } else {
        json += "null";
    }
}

void appendJsonNumber(std::string& json, float value) {
    if (std::isfinite(value)) {
        appendFloatText(json, value);
    } else {
        json += "null";
    }
}

}  // namespace svjob
