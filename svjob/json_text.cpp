// JSON strings and numbers.
#include "svjob/json_text.h"

#include <cmath>
#include <cstdio>

#include "svjob/number_text.h"

namespace svjob {

void appendJsonString(std::string& json, std::string_view text) {
    json += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            json += escaped;
        } else {
            json += c;
        }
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
