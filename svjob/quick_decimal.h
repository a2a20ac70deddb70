// The decimals of a point file's usual fields ("-1234.567") read in
// integers and one division, where that gives the very value the full
// reading gives (readFiniteDouble, readFiniteFloat), far faster.
#pragma once

#include <string_view>

namespace svjob {

// A text of an optional '-', digits and, after a point, more digits (19
// in all at most) whose digits make an integer the type holds exactly
// (2^53 for a double, 2^24 for a float) and whose decimals a power of ten
// the type holds exactly divides (22 for a double, 10 for a float): its
// value in `value`, the nearest the type has, exactly what std::from_chars
// gives. False for any other text, which the full reading is left to.
bool readQuickDecimal(std::string_view text, double& value);
bool readQuickDecimal(std::string_view text, float& value);

}  // namespace svjob
