// Brackets a statement that copies a string literal into a std::string, as
// in "F" + std::to_string(n) or text = "\x1b". GCC 12 at -O3 reports
// -Wrestrict inside std::string there: a known false positive of that
// compiler (the inlined copy never overlaps). Other compilers see nothing.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define GCC_RESTRICT_FALSE_POSITIVE_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")
#define GCC_RESTRICT_FALSE_POSITIVE_END _Pragma("GCC diagnostic pop")
#else
#define GCC_RESTRICT_FALSE_POSITIVE_BEGIN
#define GCC_RESTRICT_FALSE_POSITIVE_END
#endif
