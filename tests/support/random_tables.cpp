// Random and damaged inputs for the robustness tests (see random_tables.h).
#include "tests/support/random_tables.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "jobdata/table_format_ascii.h"
#include "jobdata/table_format_binary.h"

namespace testjob {

using kyt::TableCell;
using kyt::TableRow;

// Draws its random values from an engine the caller passes in by reference, so for one seed the
// results depend on the order of calls, and a draw added or moved changes those after it.
// randomTable fixes the column types first and then fills each row by them, with randomDouble for
// the double columns. sameRows compares two sets of rows under one list of types, and FORMATS lets
// a loop run the same steps on either format.
int pick(Rng& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

std::string randomText(Rng& rng, const std::string& alphabet, int maxLength) {
    std::string s;
    int length = pick(rng, 0, maxLength);
    for (int i = 0; i < length; ++i) {
        if (pick(rng, 0, 15) == 0) {
            s += static_cast<char>(pick(rng, 0, 255));
        } else {
            // The alphabet needs at least one character: an empty one would give the distribution
            // the range 0 to -1, which it does not accept.
            s += alphabet[static_cast<std::size_t>(pick(rng, 0, int(alphabet.size()) - 1))];
        }
    }
    return s;
}

std::string escaped(const std::string& bytes) {
    std::string s;
    char hex[8];
    // As a signed char, 0xff would be widened to -1 and no longer print as \xff. A backslash is
    // printable and passes through unchanged.
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
        s += hex;
    }
    return s;
}

const std::vector<int> TYPE_CHOICES = {COL_DOUBLE, COL_UNSIGNED};

double randomDouble(Rng& rng) {
    static const double specials[] = {0.0,
                                      -0.0,
                                      1.0,
                                      0.1,
                                      -1e300,
                                      5e-324,
                                      std::numeric_limits<double>::max(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::nan(""),
                                      -std::nan("")};
    if (pick(rng, 0, 2) == 0) return specials[pick(rng, 0, int(std::size(specials)) - 1)];
    // Two draws fill the 64 bits, 32 from each; memcpy then takes them as they are, so NaNs with
    // odd payloads and subnormal numbers can turn up too.
    std::uint64_t bits = (std::uint64_t{rng()} << 32) | rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

Table randomTable(Rng& rng) {
    Table t;
    int columns = pick(rng, 0, 5);
    for (int c = 0; c < columns; ++c) t.types.push_back(TYPE_CHOICES[pick(rng, 0, 1)]);
    // Rows are drawn even when there are no columns, which gives rows without cells.
    int rows = pick(rng, 0, 6);
    for (int r = 0; r < rows; ++r) {
        TableRow row;
        for (int type : t.types) {
            TableCell cell;
            if (type == COL_DOUBLE) cell.d = randomDouble(rng);
            if (type == COL_UNSIGNED) cell.u = static_cast<std::uint16_t>(pick(rng, 0, 65535));
            row.push_back(cell);
        }
        t.rows.push_back(row);
    }
    return t;
}

// One to three random edits: a byte changed, put in, taken out, the text
// cut, a stretch repeated.
std::string mutate(Rng& rng, std::string s) {
    // The NUL is added as a single char because one inside the literal would end the string there.
    const std::string interesting = std::string("0123456789 -.e\n\r") + '\0' + "\xff";
    int edits = pick(rng, 1, 3);
    for (int e = 0; e < edits; ++e) {
        // The position is that of an existing byte, so an insertion goes before a byte and never
        // after the last one; in an empty text it is 0, where inserting still works.
        std::size_t at = s.empty() ? 0 : static_cast<std::size_t>(pick(rng, 0, int(s.size()) - 1));
        char c = pick(rng, 0, 1)
                     ? interesting[std::size_t(pick(rng, 0, int(interesting.size()) - 1))]
                     : static_cast<char>(pick(rng, 0, 255));
        switch (pick(rng, 0, 4)) {
            case 0:
                if (!s.empty()) s[at] = c;
                break;
            case 1:
                s.insert(at, 1, c);
                break;
            case 2:
                if (!s.empty()) s.erase(at, 1);
                break;
            case 3:
                s.resize(at);
                break;
            default:
                // substr stops at the end of the text: for "abcdef" at 4 with length 10 it copies
                // "ef", giving "abcdefef".
                s.insert(at, s.substr(at, static_cast<std::size_t>(pick(rng, 1, 20))));
                break;
        }
    }
    return s;
}

// Same cells: doubles to the bit, except that any NaN equals a NaN of the
// same sign (the ascii file keeps a NaN's sign, not its payload).
bool sameRows(const std::vector<TableRow>& a, const std::vector<TableRow>& b,
              const std::vector<int>& types) {
    if (a.size() != b.size()) return false;
    for (std::size_t r = 0; r < a.size(); ++r) {
        // Both widths must match the types, or the cell indexing below could run past a row.
        if (a[r].size() != types.size() || b[r].size() != types.size()) return false;
        for (std::size_t c = 0; c < types.size(); ++c) {
            if (types[c] == COL_UNSIGNED) {
                if (a[r][c].u != b[r][c].u) return false;
                continue;
            }
            double x = a[r][c].d, y = b[r][c].d;
            // A NaN against a number fails here. Other values go on to memcmp, which tells -0.0
            // from 0.0 where == would not.
            if (std::isnan(x) || std::isnan(y)) {
                if (!(std::isnan(x) && std::isnan(y) && std::signbit(x) == std::signbit(y))) {
                    return false;
                }
            } else if (std::memcmp(&x, &y, sizeof x) != 0) {
                return false;
            }
        }
    }
    return true;
}

const Format FORMATS[2] = {{"ascii", kyt::encodeAscii, kyt::decodeAscii},
                           {"binary", kyt::encodeBinary, kyt::decodeBinary}};

}  // namespace testjob
