// Numbers as text that reads back to exactly the same value: the shortest
// decimal form std::to_chars gives, for the doubles of coordinates and the
// floats of chainages and offsets, and the strict readers of such texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace svjob {

// The shortest text that reads back to the same double ("0.1", "-0",
// "1e+300"); infinities and NaN as "inf", "-inf", "nan", "-nan".
std::string doubleText(double value);
// The shortest text that reads back to the same float: a stored
// 1234.5670166015625 is "1234.567".
std::string floatText(float value);

// The same texts appended to `text`, without a string of their own.
void appendDoubleText(std::string& text, double value);
void appendFloatText(std::string& text, float value);
void appendWholeText(std::string& text, long value);

// The same texts written at `at`, byte for byte as std::to_chars(at, end,
// value) writes them, and returning the end of the text as its ptr does;
// `end - at` leaves room for the longest (24 characters), and anything in
// [at, end) beyond the text may be overwritten. The usual values of a
// survey (2^-11 to 2^53 for a double, 2^-13 to 2^24 for a float) are worked
// out here in integers, faster than to_chars; the rest go to to_chars.
char* shortestChars(char* at, char* end, double value);
char* shortestChars(char* at, char* end, float value);

// `value` with `decimals` decimals (up to 80), as printf's "%.*f" rounds it (the exact
// binary value, ties to even) and std::to_chars(..., fixed, decimals)
// writes it, "-0.00" for a small negative value included.
void appendFixedText(std::string& text, double value, int decimals);
// The same written at `at` as shortestChars writes (room for the text, and
// at least 48 characters for the quick form).
char* fixedChars(char* at, char* end, double value, int decimals);

// The double nearest to the float's shortest text: a chainage stored as
// 1234.5670166015625 is 1234.567 in software that keeps doubles. Infinities
// and NaN stay what they are.
double floatAsDecimal(float value);

// "1 point", "2 points": the count and the word, plural unless one.
std::string countedText(std::size_t count, const char* word);

// The whole text as a finite number; false for anything else (blanks,
// trailing characters, "inf", "nan", a value beyond the type's range).
// A float is read to the nearest float directly, never through a double.
bool readFiniteDouble(std::string_view text, double& value);
bool readFiniteFloat(std::string_view text, float& value);
// The whole text as a decimal whole number in [low, high]; an optional
// leading '-' for negative numbers, no '+', no blanks.
bool readWholeNumber(std::string_view text, long low, long high, long& value);

}  // namespace svjob
