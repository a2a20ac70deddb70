// Random and damaged inputs for the robustness tests: seeded random text,
// random tables of both column types, edits that damage a file, and the two
// table file formats side by side.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "jobdata/table_format_types.h"

namespace testjob {

using Rng = std::mt19937;

// A number from lo to hi, both included.
int pick(Rng& rng, int lo, int hi);
// Random text whose characters come mostly from `alphabet` (which may hold
// NUL), now and then any byte at all.
std::string randomText(Rng& rng, const std::string& alphabet, int maxLength);
// The bytes with every one outside printable ASCII as \xNN.
std::string escaped(const std::string& bytes);

extern const std::vector<int> TYPE_CHOICES;  // COL_DOUBLE, COL_UNSIGNED

// Mostly any bit pattern, now and then a special value (zeros, extremes,
// infinities, NaNs).
double randomDouble(Rng& rng);

struct Table {
    std::vector<int> types;
    std::vector<kyt::TableRow> rows;
};
// Up to 5 columns and 6 rows.
Table randomTable(Rng& rng);

// One to three random edits: a byte changed, put in, taken out, the text
// cut, a stretch repeated.
std::string mutate(Rng& rng, std::string s);

// Same cells: doubles to the bit, except that any NaN equals a NaN of the
// same sign (the ascii file keeps a NaN's sign, not its payload).
bool sameRows(const std::vector<kyt::TableRow>& a, const std::vector<kyt::TableRow>& b,
              const std::vector<int>& types);

using Encoder = std::string (*)(const std::vector<int>&, const std::vector<kyt::TableRow>&);
using Decoder = bool (*)(std::string_view, const std::vector<int>&, std::vector<kyt::TableRow>&,
                         std::string&);

struct Format {
    const char* name;
    Encoder encode;
    Decoder decode;
};
// ascii and binary.
extern const Format FORMATS[2];

}  // namespace testjob
