// Extended values in the snap tests: made from a double (exactly), and
// shown in messages as the nearest double and the exact bits.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

#include "snap/extended.h"

inline Extended ext(double value) {
    return Extended(value);
}

inline std::string extendedText(Extended x) {
    std::ostringstream text;
    text << std::hexfloat << static_cast<double>(x) << std::hex << " (" << x.signAndExponent()
         << ":" << x.significand() << ")";
    return text.str();
}

// How GoogleTest prints an extended value.
inline void PrintTo(Extended x, std::ostream* out) {
    *out << extendedText(x);
}
