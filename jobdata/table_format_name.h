// The table file's name: a number formatted by the program's name pattern,
// checked so that no pattern can make printf read what is not there and no
// name can leave the current directory.
#pragma once

#include <string>
#include <string_view>

namespace kyt {

// True for literal text and "%%" around exactly one conversion "%d" or "%i",
// with flags from "-+ 0", a width and a precision of at most two digits each,
// and no length modifier other than 'l'.
bool namePatternIsSafe(std::string_view pattern);

// The number formatted by the pattern; the library adds nothing ("lsext%03d"
// and 7 give "lsext007"). A pattern that is not safe, or a result that is not
// a plain name in the current directory (empty, ".", "..", or holding a '/'),
// gives instead the pattern's text with every '%', '/' and NUL left out,
// followed by the number in decimal ("road%s" and 7 give "roads7").
std::string formatTableName(std::string_view pattern, int number);

}  // namespace kyt
