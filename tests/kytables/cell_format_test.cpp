// Cell text: checked print formats, the fallback for unusable ones, fitting
// into the column width, and the exact text an edit starts from.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "kytables/editor_entry.h"
#include "kytables/editor_format.h"
#include "kytables/table_file.h"
#include "tests/support/case_names.h"

namespace {

struct FormatCase {
    const char* format;
    int type;
    double value;
    int width;
    const char* expected;
};

class CellFormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CellFormatTable, FormatsAndFits) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(kyt::formatCell(c.format, c.type, c.value, c.width), c.expected)
        << "format \"" << c.format << "\" value " << c.value << " width " << c.width;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CellFormatTable,
    ::testing::Values(
        // The programs' own formats.
        FormatCase{"%15.3f", COL_DOUBLE, 100.0, 15, "        100.000"},
        FormatCase{"%15.3f", COL_DOUBLE, 100.0, 25, "                  100.000"},
        FormatCase{"%14.3f", COL_DOUBLE, -0.5, 14, "        -0.500"},
        FormatCase{"%14u", COL_UNSIGNED, 65535.0, 14, "         65535"},
        FormatCase{"%15.3f", COL_DOUBLE, 1234.5678, 15, "       1234.568"},
        // A format wider than its column loses its padding first...
        FormatCase{"%15.3f", COL_DOUBLE, 12.5, 10, "    12.500"},
        // ...and a value that still does not fit shows as stars.
        FormatCase{"%15.3f", COL_DOUBLE, 1e20, 15, "***************"},
        FormatCase{"%14u", COL_UNSIGNED, 65535.0, 3, "***"},
        // Flags, other conversions, literal text.
        FormatCase{"%-8.1f", COL_DOUBLE, 2.0, 10, "  2.0     "},
        FormatCase{"%+.2f", COL_DOUBLE, 3.0, 6, " +3.00"},
        FormatCase{"%e", COL_DOUBLE, 12345.0, 12, "1.234500e+04"},
        FormatCase{"%.4g", COL_DOUBLE, 0.000123456, 10, " 0.0001235"},
        FormatCase{"%8.2f m", COL_DOUBLE, 3.14159, 12, "      3.14 m"},
        FormatCase{"%5.1f%%", COL_DOUBLE, 50.0, 6, " 50.0%"},
        FormatCase{"%x", COL_UNSIGNED, 255.0, 4, "  ff"},
        FormatCase{"%06d", COL_UNSIGNED, 42.0, 6, "000042"},
        // '#' means nothing for decimal whole numbers and is left out.
        FormatCase{"%#6u", COL_UNSIGNED, 42.0, 8, "      42"},
        // Unusable formats fall back to a plain one of the column's type.
        FormatCase{"%s", COL_DOUBLE, 1.5, 8, "   1.500"},
        FormatCase{"%n", COL_DOUBLE, 1.5, 8, "   1.500"},
        FormatCase{"%14u", COL_DOUBLE, 1.5, 8, "   1.500"},
        FormatCase{"%f", COL_UNSIGNED, 42.0, 5, "   42"},
        FormatCase{"%d %d", COL_UNSIGNED, 42.0, 5, "   42"},
        FormatCase{"%*d", COL_UNSIGNED, 42.0, 5, "   42"},
        FormatCase{"%lf", COL_DOUBLE, 1.5, 6, " 1.500"},
        FormatCase{"%123f", COL_DOUBLE, 1.5, 6, " 1.500"},
        FormatCase{"%.100f", COL_DOUBLE, 1.5, 6, " 1.500"},
        FormatCase{"%", COL_DOUBLE, 1.5, 6, " 1.500"}, FormatCase{"", COL_DOUBLE, 1.5, 6, " 1.500"},
        FormatCase{"value", COL_DOUBLE, 1.5, 6, " 1.500"},
        FormatCase{"%5.1f\n", COL_DOUBLE, 1.5, 6, " 1.500"}),
    [](const ::testing::TestParamInfo<FormatCase>& format) {
        const FormatCase& c = format.param;
        char value[32];
        std::snprintf(value, sizeof value, " value %g width %d", c.value, c.width);
        return testing_names::caseName(format.index, c.format + std::string(value));
    });

TEST(CellFormat, TextIsNeverWiderThanTheColumn) {
    const char* formats[] = {"%15.3f", "%-30.10e", "%99.99f", "%g", "%14u", "%+#0x"};
    const double values[] = {0.0, -1e300, 1e300, 65535.0, 123.456};
    for (const char* f : formats) {
        for (double v : values) {
            for (int width : {1, 7, 15, 80}) {
                for (int type : {COL_DOUBLE, COL_UNSIGNED}) {
                    EXPECT_EQ(kyt::formatCell(f, type, v, width).size(),
                              static_cast<std::size_t>(width))
                        << f << " " << v << " " << width;
                }
            }
        }
    }
}

TEST(CellFormat, ExactTextReadsBackToTheSameValue) {
    // An edit starts from this text: storing it unchanged must keep every digit.
    const double values[] = {100.0, 0.1 + 0.2, 1234.5675, -0.001, 1e-7, 98765.4321012345, 1e22};
    for (double v : values) {
        std::string text = kyt::exactCellText(COL_DOUBLE, v);
        double back = 0.0;
        std::string why;
        ASSERT_TRUE(kyt::parseEntry(text, COL_DOUBLE, back, why)) << text << ": " << why;
        EXPECT_EQ(back, v) << text;
    }
    EXPECT_EQ(kyt::exactCellText(COL_DOUBLE, 100.0), "100");
    EXPECT_EQ(kyt::exactCellText(COL_UNSIGNED, 65535.0), "65535");
}

}  // namespace
