// Checking what the user typed into a cell before it is stored.
#pragma once

#include <string>

namespace kyt {

// Reads an entry for a column type. COL_DOUBLE: a finite decimal number,
// an optional sign, digits with an optional point, an optional exponent;
// blanks around it allowed. COL_UNSIGNED: a whole number 0..65535, digits
// with an optional leading '+'; blanks around it allowed. True with the
// value set; false with `why` set to the message for the status line.
bool parseEntry(const std::string& text, int columnType, double& value, std::string& why);

}  // namespace kyt
