// Names, paths and file bytes as a person is shown them: control characters
// visible, printable text (UTF-8 included) as it is, and nothing lost, so
// that what is shown reads back to the bytes.
#include "jobdata/visible_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/support/test_random.h"

namespace {

using namespace std::string_literals;

TEST(VisibleText, ShowsControlCharactersVisiblyAndPrintableTextAsItIs) {
    const struct {
        const char* what;
        // A std::string, so that the case with a NUL, written with the s suffix, keeps its full
        // length. Some literals are split because a hex escape swallows every hex digit after it:
        // "\x9f" followed by "e" must not become one number.
        std::string bytes;
        // A backslash is doubled where the next shown character would make it read as an escape.
        // Two backslashes thus become three: the first is doubled because of the second, and the
        // last has nothing after it.
        std::string shown;
    } cases[] = {
        {"empty", "", ""},
        {"a plain name", "lsext007", "lsext007"},
        {"a path with blanks", "/home/ann/jobs/a 12/", "/home/ann/jobs/a 12/"},
        {"umlauts in UTF-8",
         "/home/j\xc3\xbcrgen/Stra\xc3\x9f"
         "e/",
         "/home/j\xc3\xbcrgen/Stra\xc3\x9f"
         "e/"},
        {"three- and four-byte characters", "\xe2\x82\xac \xf0\x9f\x93\x90",
         "\xe2\x82\xac \xf0\x9f\x93\x90"},
        {"a title and a colour", "\x1b]0;PWNED\a\x1b[31m", "\\e]0;PWNED\\x07\\e[31m"},
        {"line ends and a tab", "a\nb\r\tc", "a\\nb\\r\\tc"},
        {"NUL, other C0 and DEL", "x\0y\x01\x1f\x7f"s, "x\\x00y\\x01\\x1f\\x7f"},
        {"the one-byte CSI",
         "\x9b"
         "31m",
         "\\x9b31m"},
        {"C1 controls in UTF-8", "\xc2\x80\xc2\x9b", "\\xc2\\x80\\xc2\\x9b"},
        {"the first character past C1", "\xc2\xa0", "\xc2\xa0"},
        {"Latin-1, not UTF-8", "M\xfcller", "M\\xfcller"},
        {"a sequence cut short", "\xe2\x82", "\\xe2\\x82"},
        {"a lead byte before a valid character", "\xe2\xc3\xa4", "\\xe2\xc3\xa4"},
        {"overlong forms", "\xc0\xaf\xe0\x80\xaf", "\\xc0\\xaf\\xe0\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a DOS path", "C:\\JOBS\\A12\\", "C:\\JOBS\\A12\\"},
        {"a backslash before an escape's letter", "C:\\new\\xyz\\e\\r\\t",
         "C:\\\\new\\\\xyz\\\\e\\\\r\\\\t"},
        {"a backslash before a backslash", "\\\\", "\\\\\\"},
        {"a backslash before a control character", "\\\x1b", "\\\\\\e"},
        {"a backslash before other letters", "\\a\\b\\N", "\\a\\b\\N"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visibleText(c.bytes), c.shown) << c.what;
    }
}

// The reading of a shown text that the header promises.
std::string readBack(std::string_view shown) {
    std::string bytes;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // At the end of the text the NUL is not found among the escape letters, as the view made
        // from the literal excludes its terminator. A final backslash therefore stands for itself.
        const char next = i + 1 < shown.size() ? shown[i + 1] : '\0';
        if (shown[i] != '\\' || std::string_view("\\enrtx").find(next) == std::string_view::npos) {
            bytes += shown[i];
            continue;
        }
        // Moves on to the escape's letter; the loop's own step then passes it.
        ++i;
        switch (next) {
            case 'e':
                bytes += '\x1b';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'x':
                // Takes exactly two hex digits, so "\x9b31m" reads as the byte 0x9b followed by
                // "31m". If no digit follows, std::stoi throws and the test fails.
                bytes +=
                    static_cast<char>(std::stoi(std::string(shown.substr(i + 1, 2)), nullptr, 16));
                i += 2;
                break;
            default:
                bytes += '\\';
        }
    }
    return bytes;
}

// No byte that a terminal acts on: no C0, no DEL, and only whole UTF-8
// characters from U+00A0 on, in their shortest form.
bool onlyPrintable(std::string_view shown) {
    for (std::size_t i = 0; i < shown.size();) {
        const auto lead = static_cast<unsigned char>(shown[i]);
        if (lead < 0x20 || lead == 0x7f) return false;
        // The length is only provisional here: the next check turns away continuation bytes and
        // leads that no valid character has.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        if (lead >= 0x80 && (lead < 0xc2 || lead > 0xf4)) return false;
        if (i + length > shown.size()) return false;
        // Keeps the payload bits of the lead byte: the mask is 0x1f for two bytes, 0x0f for three
        // and 0x07 for four.
        std::uint32_t code = length == 1 ? lead : lead & (0x7fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(shown[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3fu);
        }
        // Indexed by length. The two-byte limit is 0xa0 and not 0x80, which also shuts out the C1
        // controls: c2 9b decodes to 0x9b and is refused.
        const std::uint32_t shortest[] = {0, 0, 0xa0, 0x800, 0x10000};
        if (length > 1 && code < shortest[length]) return false;
        if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

// Random bytes, with the characters that matter made frequent: every text
// shown is printable and reads back to its bytes.
TEST(VisibleText, EveryTextShownReadsBackToItsBytes) {
    // The s suffix matters, since the alphabet holds a NUL that would otherwise end it.
    const std::string alphabet =
        "\\enrtx\x1b\n\r\t\x7f\x00\xc2\x9b\xa0\xc3\xa4\xe2\x82\xac\xf0\x9f\x93\x90\xed\xc0"s;
    testjob::TestRandom random(20270103);
    for (int round = 0; round < testjob::randomCases(20000); ++round) {
        std::string bytes(static_cast<std::size_t>(random.pick(12)), ' ');
        for (char& c : bytes) {
            // Evenly random bytes would seldom form a whole multi-byte character or a backslash
            // before an escape letter. The rest stay fully random to reach bytes the alphabet
            // lacks.
            c = random.chance(0.7) ? alphabet[static_cast<std::size_t>(
                                         random.pick(static_cast<int>(alphabet.size())))]
                                   : static_cast<char>(random.pick(256));
        }
        const std::string shown = visibleText(bytes);
        // Checked before reading back, because a text could read back correctly and still contain
        // a raw control character.
        ASSERT_TRUE(onlyPrintable(shown)) << testing::PrintToString(bytes);
        ASSERT_EQ(readBack(shown), bytes) << testing::PrintToString(shown);
    }
}

}  // namespace
