// Values as JSON text (RFC 8259), for GeoJSON.
#pragma once

#include <string>
#include <string_view>

namespace svjob {

// The string in quotes: '"' and '\' escaped, control characters as \uXXXX
// (\n, \t and the like too, so that a line of the file stays one line).
void appendJsonString(std::string& json, std::string_view text);

// The shortest round-trip text, or null for what JSON cannot hold
// (infinity, NaN).
void appendJsonNumber(std::string& json, double value);
void appendJsonNumber(std::string& json, float value);

}  // namespace svjob
