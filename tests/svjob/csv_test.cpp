// Comma-separated fields and text lines.
#include "svjob/csv.h"

#include <gtest/gtest.h>

namespace {

TEST(Csv, LinesSplitIntoTheirFields) {
    struct Case {
        const char* line;
        bool ok;
        std::vector<std::string> fields;
    };
    // An empty line still counts as one empty field, and a trailing comma adds another, so "a,,b,"
    // gives four. Blanks around a field are kept as data. Text after a closing quote makes the
    // line fail.
    const Case cases[] = {
        {"1,2,3", true, {"1", "2", "3"}},
        {"", true, {""}},
        {"a,,b,", true, {"a", "", "b", ""}},
        {"1,\"kerb, left\",x", true, {"1", "kerb, left", "x"}},
        {"\"say \"\"hi\"\"\"", true, {"say \"hi\""}},
        {"\"\"", true, {""}},
        {"\"open", false, {}},
        {"\"closed\"after", false, {}},
        {" 1 , 2", true, {" 1 ", " 2"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> fields;
        EXPECT_EQ(svjob::splitCsvLine(c.line, fields), c.ok) << c.line;
        // On a refused line only the return value is checked; what is left in the vector is not.
        if (c.ok) {
            EXPECT_EQ(fields, c.fields) << c.line;
        }
    }
}

TEST(Csv, FieldsAreQuotedOnlyWhenTheyMustBe) {
    EXPECT_EQ(svjob::csvField("1234.5"), "1234.5");
    EXPECT_EQ(svjob::csvField(""), "");
    EXPECT_EQ(svjob::csvField("a,b"), "\"a,b\"");
    EXPECT_EQ(svjob::csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    // Control characters stay inside the quotes of their field.
    EXPECT_EQ(svjob::csvField("a\x1b[31m"), "\"a\x1b[31m\"");
    EXPECT_EQ(svjob::csvField("tab\there"), "\"tab\there\"");
    EXPECT_EQ(svjob::csvField("del\x7f"), "\"del\x7f\"");
    // The literal is split because a hex escape takes every hex digit that follows: "\x9fe" would
    // be read as one escape. Bytes above 0x7f need no quotes.
    EXPECT_EQ(svjob::csvField("Stra\xc3\x9f"
                              "e"),
              "Stra\xc3\x9f"
              "e");
    // Joined with a bare comma, the quoted fields must split back into the originals, inner comma
    // and quotes included.
    std::vector<std::string> back;
    ASSERT_TRUE(svjob::splitCsvLine(svjob::csvField("x,\"y\"") + "," + svjob::csvField("z"), back));
    EXPECT_EQ(back, (std::vector<std::string>{"x,\"y\"", "z"}));
}

TEST(Csv, TextLinesTakeOffLineEndsAndTheByteOrderMark) {
    using Lines = std::vector<std::string_view>;
    // Empty text has no lines at all, whereas an empty line in it counts.
    EXPECT_EQ(svjob::textLines(""), Lines{});
    EXPECT_EQ(svjob::textLines("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(svjob::textLines("a\r\nb"), (Lines{"a", "b"}));
    EXPECT_EQ(svjob::textLines("\n\nc\n"), (Lines{"", "", "c"}));
    EXPECT_EQ(svjob::textLines("\xEF\xBB\xBFpoint,x\n"), (Lines{"point,x"}));
    // A CR is taken off only right before the LF; elsewhere it stays in the line.
    EXPECT_EQ(svjob::textLines("a\rb\n"), (Lines{"a\rb"}));
}

}  // namespace
