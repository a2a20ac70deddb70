// Bad input for the library's pure parts: random and damaged key streams,
// table files, name patterns, cell formats and entries, and damaged table
// files on disk. Every case is seeded, so a failure repeats exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "kytables/editor_entry.h"
#include "kytables/editor_format.h"
#include "kytables/keys.h"
#include "kytables/table_file.h"
#include "kytables/table_format_ascii.h"
#include "kytables/table_format_binary.h"
#include "kytables/table_format_name.h"
#include "tests/support/job_fixture.h"
#include "tests/support/scripted_io.h"

namespace {

using kyt::TableCell;
using kyt::TableRow;
using Rng = std::mt19937;

int pick(Rng& rng, int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
}

// Random text whose characters come mostly from `alphabet` (which may hold
// NUL), now and then any byte at all.
std::string randomText(Rng& rng, const std::string& alphabet, int maxLength) {
    std::string s;
    int length = pick(rng, 0, maxLength);
    for (int i = 0; i < length; ++i) {
        if (pick(rng, 0, 15) == 0) {
            s += static_cast<char>(pick(rng, 0, 255));
        } else {
            s += alphabet[static_cast<std::size_t>(pick(rng, 0, int(alphabet.size()) - 1))];
        }
    }
    return s;
}

// ---------------------------------------------------------------- keys

// The bytes a terminal sends, and the pieces of its sequences.
const std::string KEY_ALPHABET = std::string("\x1b\x1b\x1b[[[OOO~~^@$;;0123456789ABCDHFPQRSZM") +
                                 "apqxy \r\n\t\x7f\x08\x03?<>=!/" + std::string(1, '\0');

struct Decoded {
    std::vector<int> keys;
    bool looped = false;       // next() kept giving keys without input
    bool leftPending = false;  // bytes pending after the final resolution
    std::size_t mostBuffered = 0;
    std::size_t largestChunk = 0;
};

// Feeds the stream in chunks of the given sizes (cycled), taking every key
// the decoder can give after each chunk, then resolves the rest as final.
Decoded decode(const std::string& stream, const std::vector<std::size_t>& chunks) {
    kyt::KeyDecoder decoder;
    Decoded out;
    // Every key uses at least one byte: more keys than bytes is a loop.
    const std::size_t keyLimit = stream.size() + 1;
    auto drain = [&](bool final) {
        for (int key; (key = decoder.next(final)) != kyt::KEY_NONE;) {
            out.keys.push_back(key);
            if (out.keys.size() > keyLimit) {
                out.looped = true;
                return;
            }
        }
    };
    std::size_t pos = 0;
    for (std::size_t c = 0; pos < stream.size() && !out.looped; ++c) {
        std::size_t n = std::min(chunks[c % chunks.size()], stream.size() - pos);
        out.largestChunk = std::max(out.largestChunk, n);
        decoder.feed(reinterpret_cast<const unsigned char*>(stream.data() + pos), n);
        pos += n;
        out.mostBuffered = std::max(out.mostBuffered, decoder.buffered());
        drain(false);
    }
    if (!out.looped) drain(true);
    out.leftPending = decoder.pending();
    return out;
}

std::string keyList(const std::vector<int>& keys) {
    std::string s;
    for (int k : keys) s += kyt::keyName(k) + " ";
    return s;
}

std::string escaped(const std::string& bytes) {
    std::string s;
    char hex[8];
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
        s += hex;
    }
    return s;
}

TEST(KeyDecoderRobustness, ChunkingNeverChangesTheKeys) {
    Rng rng(1001);
    for (int i = 0; i < 3000; ++i) {
        const std::string stream = randomText(rng, KEY_ALPHABET, 120);
        std::vector<std::size_t> chunks;
        for (int c = 0; c < 5; ++c) chunks.push_back(static_cast<std::size_t>(pick(rng, 1, 40)));

        const Decoded whole = decode(stream, {stream.size() + 1});
        const Decoded bytes = decode(stream, {1});
        const Decoded pieces = decode(stream, chunks);
        for (const Decoded* d : {&whole, &bytes, &pieces}) {
            ASSERT_FALSE(d->looped) << escaped(stream);
            ASSERT_FALSE(d->leftPending) << escaped(stream);
        }
        ASSERT_EQ(keyList(bytes.keys), keyList(whole.keys)) << escaped(stream);
        ASSERT_EQ(keyList(pieces.keys), keyList(whole.keys)) << escaped(stream);
    }
}

TEST(KeyDecoderRobustness, TheBufferStaysBoundedOnEndlessInput) {
    // Long runs of what could be the inside of a sequence, and plain bytes
    // that are never taken out in between: the undecided tail stays short
    // and decoded bytes are dropped.
    Rng rng(1002);
    const std::string pieces[] = {"\x1b[", "\x1b", "1;2;3;4;5;6;7;8;9;", "  !!", "\x1bO", "x"};
    std::string stream;
    while (stream.size() < 200000) stream += pieces[pick(rng, 0, 5)];
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{300}}) {
        const Decoded d = decode(stream, {chunk});
        EXPECT_FALSE(d.looped);
        EXPECT_FALSE(d.leftPending);
        EXPECT_LE(d.mostBuffered, 4096 + 64 + d.largestChunk) << "chunk " << chunk;
    }
}

// ------------------------------------------------------- table formats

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
    std::uint64_t bits = (std::uint64_t{rng()} << 32) | rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

struct Table {
    std::vector<int> types;
    std::vector<TableRow> rows;
};

Table randomTable(Rng& rng) {
    Table t;
    int columns = pick(rng, 0, 5);
    for (int c = 0; c < columns; ++c) t.types.push_back(TYPE_CHOICES[pick(rng, 0, 1)]);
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
    const std::string interesting = std::string("0123456789 -.e\n\r") + '\0' + "\xff";
    int edits = pick(rng, 1, 3);
    for (int e = 0; e < edits; ++e) {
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
        if (a[r].size() != types.size() || b[r].size() != types.size()) return false;
        for (std::size_t c = 0; c < types.size(); ++c) {
            if (types[c] == COL_UNSIGNED) {
                if (a[r][c].u != b[r][c].u) return false;
                continue;
            }
            double x = a[r][c].d, y = b[r][c].d;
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

using Encoder = std::string (*)(const std::vector<int>&, const std::vector<TableRow>&);
using Decoder = bool (*)(std::string_view, const std::vector<int>&, std::vector<TableRow>&,
                         std::string&);

struct Format {
    const char* name;
    Encoder encode;
    Decoder decode;
};
const Format FORMATS[] = {{"ascii", kyt::encodeAscii, kyt::decodeAscii},
                          {"binary", kyt::encodeBinary, kyt::decodeBinary}};

// Decoding either gives rows of the declared types that go through the
// format again unchanged, or a reason.
void expectSoundDecode(const Format& f, const std::string& bytes, const std::vector<int>& types) {
    std::vector<TableRow> rows;
    std::string error;
    if (!f.decode(bytes, types, rows, error)) {
        ASSERT_FALSE(error.empty()) << f.name << ": " << escaped(bytes);
        return;
    }
    ASSERT_LE(rows.size(), static_cast<std::size_t>(MAX_TABLE_ROWS));
    for (const TableRow& row : rows) ASSERT_EQ(row.size(), types.size()) << escaped(bytes);
    std::vector<TableRow> again;
    const std::string reencoded = f.encode(types, rows);
    ASSERT_TRUE(f.decode(reencoded, types, again, error)) << f.name << ": " << error;
    ASSERT_TRUE(sameRows(rows, again, types)) << f.name << ": " << escaped(bytes);
}

TEST(TableFormatRobustness, DamagedFilesDecodeSoundlyOrAreRefused) {
    Rng rng(2001);
    int refused = 0, decoded = 0;
    for (int i = 0; i < 3000; ++i) {
        const Table t = randomTable(rng);
        const Format& f = FORMATS[i % 2];
        const std::string damaged = mutate(rng, f.encode(t.types, t.rows));
        // Read with the table's own types, and now and then with others.
        const std::vector<int> types = pick(rng, 0, 3) ? t.types : randomTable(rng).types;
        std::vector<TableRow> rows;
        std::string error;
        (f.decode(damaged, types, rows, error) ? decoded : refused)++;
        expectSoundDecode(f, damaged, types);
        expectSoundDecode(FORMATS[1 - i % 2], damaged, types);
    }
    // Both outcomes are met, so the checks above looked at both.
    EXPECT_GT(refused, 1000);
    EXPECT_GT(decoded, 30);
}

TEST(TableFormatRobustness, EveryCutOfAValidFileIsRefused) {
    Rng rng(2002);
    for (int i = 0; i < 200; ++i) {
        const Table t = randomTable(rng);
        for (const Format& f : FORMATS) {
            const std::string whole = f.encode(t.types, t.rows);
            for (std::size_t len = 0; len < whole.size(); ++len) {
                std::vector<TableRow> rows;
                std::string error;
                ASSERT_FALSE(f.decode(whole.substr(0, len), t.types, rows, error))
                    << f.name << " cut at " << len << " of " << escaped(whole);
            }
        }
    }
}

TEST(TableFormatRobustness, RandomBytesAfterAValidStartNeverCrash) {
    Rng rng(2003);
    const std::string starts[] = {"", "KYTB", std::string("KYTB\x01\x00\x02\x00\x05\x08", 10),
                                  "KYTABLES ascii 1\ncolumns 2 double unsigned\nrows "};
    const std::string alphabet = std::string("0123456789 \n-.einfa\x05\x08\xff") + '\0';
    for (int i = 0; i < 3000; ++i) {
        const std::string bytes = starts[i % 4] + randomText(rng, alphabet, 60);
        const std::vector<int> types =
            i % 3 ? std::vector<int>{COL_DOUBLE, COL_UNSIGNED} : randomTable(rng).types;
        for (const Format& f : FORMATS) expectSoundDecode(f, bytes, types);
    }
}

// ----------------------------------------------------------- file names

// The patterns the name rule lets through, written out independently: one
// "%[-+ 0]*digits{0,2}(.digits{0,2})?l?[di]" among literal text and "%%".
bool matchesSafeForm(const std::string& pattern) {
    if (pattern.find('\0') != std::string::npos) return false;
    static const std::regex form("([^%]|%%)*%[-+ 0]*[0-9]{0,2}(\\.[0-9]{0,2})?l?[di]([^%]|%%)*",
                                 std::regex::extended);
    return std::regex_match(pattern, form);
}

TEST(NamePatternRobustness, OnlyCheckedPatternsReachPrintfAndNamesStayPlain) {
    Rng rng(3001);
    const std::string alphabet = std::string("%%%%dddilllhsnxf*-+ 0123456789./ab") + '\0';
    const int numbers[] = {
        0, 7, -7, 999, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    int safe = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string pattern = randomText(rng, alphabet, 12);
        const bool isSafe = kyt::namePatternIsSafe(pattern);
        ASSERT_EQ(isSafe, matchesSafeForm(pattern)) << escaped(pattern);
        safe += isSafe;
        const int number = numbers[i % 6];
        const std::string name = kyt::formatTableName(pattern, number);
        // As a C string, since that is how the name reaches the file system.
        const std::string cName = name.c_str();
        ASSERT_EQ(cName, name) << "a NUL in the name of " << escaped(pattern);
        ASSERT_FALSE(name.empty()) << escaped(pattern);
        ASSERT_NE(name, ".") << escaped(pattern);
        ASSERT_NE(name, "..") << escaped(pattern);
        ASSERT_EQ(name.find('/'), std::string::npos) << escaped(pattern) << " gave " << name;
        if (!isSafe) {
            std::string fallback;
            for (char c : pattern) {
                if (c != '%' && c != '/' && c != '\0') fallback += c;
            }
            ASSERT_EQ(name, fallback + std::to_string(number)) << escaped(pattern);
        }
    }
    EXPECT_GT(safe, 50);
}

// ---------------------------------------------------- cell text, entries

const std::string FORMAT_ALPHABET = "%%%%-+ #0123456789..fFeEgGudixXlhLqjzt*sncpa|";

// What the editor may hand to printf, written out independently.
bool matchesCellForm(const std::string& format, int type) {
    auto form = [](const char* conversions) {
        return std::regex(std::string("([ -$&-~]|%%)*%[-+ #0]*[0-9]{0,2}(\\.[0-9]{0,2})?[") +
                              conversions + "]([ -$&-~]|%%)*",
                          std::regex::extended);
    };
    static const std::regex forUnsigned = form("udixX");
    static const std::regex forDouble = form("fFeEgG");
    return std::regex_match(format, type == COL_UNSIGNED ? forUnsigned : forDouble);
}

double randomCellValue(Rng& rng) {
    static const double values[] = {0.0,    -0.0,     1.5,     65535.0, 65535.5,
                                    65536., -1.0,     70000.0, 1e300,   -1e300,
                                    5e-324, 123.4567, -0.5,    1e15,    4294967296.0};
    return pick(rng, 0, 1) ? values[pick(rng, 0, int(std::size(values)) - 1)] : randomDouble(rng);
}

TEST(CellFormatRobustness, RandomFormatsAndValuesAlwaysFitTheWidth) {
    Rng rng(4001);
    int usable = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string format = randomText(rng, FORMAT_ALPHABET, 12);
        const int type = TYPE_CHOICES[i % 2];
        kyt::CellFormat parsed;
        const bool ok = kyt::parseCellFormat(format, type, parsed);
        ASSERT_EQ(ok, matchesCellForm(format, type)) << escaped(format) << " type " << type;
        usable += ok;
        for (int v = 0; v < 3; ++v) {
            const double value = randomCellValue(rng);
            const int width = pick(rng, -2, 90);
            const std::string text = kyt::formatCell(format, type, value, width);
            ASSERT_EQ(text.size(), static_cast<std::size_t>(std::max(width, 0)))
                << escaped(format) << " " << value << " in " << width << ": [" << text << "]";
        }
    }
    EXPECT_GT(usable, 100);
}

TEST(EntryRobustness, AnAcceptedEntryIsTheNumberTyped) {
    Rng rng(4002);
    const std::string alphabet = "0123456789000+-..eE  \tinfaxn,";
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string text = randomText(rng, alphabet, 14);
        const int type = TYPE_CHOICES[i % 2];
        double value = -12345.0;
        std::string why;
        if (!kyt::parseEntry(text, type, value, why)) {
            ASSERT_FALSE(why.empty()) << escaped(text);
            continue;
        }
        ++accepted;
        ASSERT_TRUE(std::isfinite(value)) << escaped(text);
        // The same number as the C library reads from the text.
        ASSERT_EQ(value, std::strtod(text.c_str(), nullptr)) << escaped(text);
        if (type == COL_UNSIGNED) {
            ASSERT_EQ(value, std::floor(value)) << escaped(text);
            ASSERT_GE(value, 0.0) << escaped(text);
            ASSERT_LE(value, 65535.0) << escaped(text);
        }
    }
    EXPECT_GT(accepted, 200);
}

// --------------------------------------------------------- load on disk

class TableLoadRobustness : public testjob::JobDirTest {
protected:
    kyt::testing::ScopedUi term_;
};

TEST_F(TableLoadRobustness, ADamagedFileIsKeptByteExactAndAGoodOneIsRead) {
    Rng rng(5001);
    int bad = 0, good = 0;
    for (int i = 0; i < 300; ++i) {
        const Table t = randomTable(rng);
        const Format& f = FORMATS[pick(rng, 0, 1)];
        std::string bytes = f.encode(t.types, t.rows);
        if (pick(rng, 0, 3) > 0) bytes = mutate(rng, bytes);
        if (pick(rng, 0, 9) == 0) bytes = randomText(rng, "KYTB \n0123456789", 40);
        ASSERT_TRUE(testjob::writeFile("lsext007", bytes));

        TableFile table;
        table.setStorage(f.name);
        for (std::size_t c = 0; c < t.types.size(); ++c) {
            table.setColumnType(t.types[c], static_cast<std::int16_t>(c));
        }
        table.setNamePattern("lsext%03d");
        table.setNumber(7);

        std::vector<TableRow> rows;
        std::string error;
        const bool decodes = f.decode(bytes, t.types, rows, error);
        const int loaded = table.load();
        if (decodes) {
            ++good;
            ASSERT_EQ(loaded, 0) << escaped(bytes);
            ASSERT_EQ(table.endRow, static_cast<std::int32_t>(rows.size()));
            ASSERT_EQ(testjob::readFile("lsext007"), bytes);
            ASSERT_FALSE(testjob::fileExists("lsext007.bad"));
        } else {
            ++bad;
            ASSERT_EQ(loaded, -1) << escaped(bytes);
            ASSERT_EQ(table.endRow, 0);
            ASSERT_FALSE(testjob::fileExists("lsext007")) << escaped(bytes);
            ASSERT_TRUE(testjob::fileExists("lsext007.bad")) << escaped(bytes);
            ASSERT_EQ(testjob::readFile("lsext007.bad"), bytes);
            std::remove("lsext007.bad");
        }
        std::remove("lsext007");
    }
    EXPECT_GT(bad, 50);
    EXPECT_GT(good, 20);
}

}  // namespace
