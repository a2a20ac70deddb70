// Bad input for the library's pure parts: random and damaged key streams,
// cell formats and entries, and damaged table files on disk. Every case is seeded, so a failure
// repeats exactly.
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
#include "tests/support/job_fixture.h"
#include "tests/support/random_tables.h"
#include "tests/support/scripted_io.h"

namespace {

using kyt::TableCell;
using kyt::TableRow;
using testjob::escaped;
using testjob::Format;
using testjob::FORMATS;
using testjob::mutate;
using testjob::pick;
using testjob::randomDouble;
using testjob::randomTable;
using testjob::randomText;
using testjob::Rng;
using testjob::Table;
using testjob::TYPE_CHOICES;

// ---------------------------------------------------------------- keys

// The bytes a terminal sends, and the pieces of its sequences.
const std::string KEY_ALPHABET = std::string("\x1b\x1b\x1b[[[OOO~~^@$;;0123456789ABCDHFPQRSZM") +
                                 "apqxy \r\n\t\x7f\x08\x03?<>=!/" + std::string(1, '\0');

// What one run of decode() saw. looped and leftPending are the failures the tests look for.
// mostBuffered and largestChunk are kept together because the bound on the buffer depends on the
// size of the chunk just fed.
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
    // Takes keys until the decoder answers KEY_NONE. With final false that can also mean that the
    // bytes held so far are undecided; with final true no more input will come, so they must be
    // resolved. The limit ends a runaway loop: for a 3-byte stream keyLimit is 4, and the fifth
    // key sets looped.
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
    // chunks must not be empty and needs a size above zero, or pos would never advance. Sizes {3,
    // 5} split a 10-byte stream into 3, 5 and 2. An empty stream skips this loop and goes straight
    // to the final drain.
    for (std::size_t c = 0; pos < stream.size() && !out.looped; ++c) {
        std::size_t n = std::min(chunks[c % chunks.size()], stream.size() - pos);
        out.largestChunk = std::max(out.largestChunk, n);
        decoder.feed(reinterpret_cast<const unsigned char*>(stream.data() + pos), n);
        pos += n;
        // Measured between feed and drain, when the buffer is fullest; after the drain the peak
        // would be missed.
        out.mostBuffered = std::max(out.mostBuffered, decoder.buffered());
        drain(false);
    }
    if (!out.looped) drain(true);
    out.leftPending = decoder.pending();
    return out;
}

// Names instead of codes, so that a failed comparison prints a readable list of keys.
std::string keyList(const std::vector<int>& keys) {
    std::string s;
    for (int k : keys) s += kyt::keyName(k) + " ";
    return s;
}

// Decodes each stream whole, byte by byte and in random pieces. The byte-wise run cuts every
// sequence at every possible place, so a decoder that decides too early on a partial sequence
// gives a different list there.
TEST(KeyDecoderRobustness, ChunkingNeverChangesTheKeys) {
    Rng rng(1001);
    for (int i = 0; i < 3000; ++i) {
        const std::string stream = randomText(rng, KEY_ALPHABET, 120);
        std::vector<std::size_t> chunks;
        for (int c = 0; c < 5; ++c) chunks.push_back(static_cast<std::size_t>(pick(rng, 1, 40)));

        // One more than the length gives a single feed, and keeps the size above zero for an empty
        // stream.
        const Decoded whole = decode(stream, {stream.size() + 1});
        const Decoded bytes = decode(stream, {1});
        const Decoded pieces = decode(stream, chunks);
        for (const Decoded* d : {&whole, &bytes, &pieces}) {
            // Checked before the lists are compared, since a looped run stops early and its list
            // is incomplete.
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
    // The pick below uses the index range 0 to 5, so its upper bound must follow any change in the
    // number of pieces.
    const std::string pieces[] = {"\x1b[", "\x1b", "1;2;3;4;5;6;7;8;9;", "  !!", "\x1bO", "x"};
    std::string stream;
    while (stream.size() < 200000) stream += pieces[pick(rng, 0, 5)];
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{300}}) {
        const Decoded d = decode(stream, {chunk});
        EXPECT_FALSE(d.looped);
        EXPECT_FALSE(d.leftPending);
        // For 300-byte chunks the bound is 4460 bytes against a stream of at least 200000, so a
        // decoder that never dropped decoded bytes would fail.
        EXPECT_LE(d.mostBuffered, 4096 + 64 + d.largestChunk) << "chunk " << chunk;
    }
}

// ---------------------------------------------------- cell text, entries

const std::string FORMAT_ALPHABET = "%%%%-+ #0123456789..fFeEgGudixXlhLqjzt*sncpa|";

// What the editor may hand to printf, written out independently.
bool matchesCellForm(const std::string& format, int type) {
    // Exactly one conversion, with at most two digits each for width and precision, among plain
    // printable characters and "%%" pairs. The class [ -$&-~] leaves out only '%' from printable
    // ASCII. So "%%%5.2f" fits a double, while "%100u" has too many digits and "%ld" has a length
    // modifier.
    auto form = [](const char* conversions) {
        return std::regex(std::string("([ -$&-~]|%%)*%[-+ #0]*[0-9]{0,2}(\\.[0-9]{0,2})?[") +
                              conversions + "]([ -$&-~]|%%)*",
                          std::regex::extended);
    };
    // Static, so each expression is compiled once and not for every one of the thousands of
    // formats.
    static const std::regex forUnsigned = form("udixX");
    static const std::regex forDouble = form("fFeEgG");
    return std::regex_match(format, type == COL_UNSIGNED ? forUnsigned : forDouble);
}

// Half the values come from the table, which has both sides of the 65535 limit, negative zero and
// extreme magnitudes that random doubles could easily miss.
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
            // Called for refused formats as well: whatever the format and value, the text must
            // have exactly the width asked for, and a negative width counts as 0.
            const std::string text = kyt::formatCell(format, type, value, width);
            ASSERT_EQ(text.size(), static_cast<std::size_t>(std::max(width, 0)))
                << escaped(format) << " " << value << " in " << width << ": [" << text << "]";
        }
    }
    // Guards against a run in which nearly every format is refused and the test proves little.
    EXPECT_GT(usable, 100);
}

TEST(EntryRobustness, AnAcceptedEntryIsTheNumberTyped) {
    Rng rng(4002);
    const std::string alphabet = "0123456789000+-..eE  \tinfaxn,";
    int accepted = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string text = randomText(rng, alphabet, 14);
        const int type = TYPE_CHOICES[i % 2];
        // A start value that shows up in the comparison below if an entry is accepted without its
        // value being set.
        double value = -12345.0;
        std::string why;
        if (!kyt::parseEntry(text, type, value, why)) {
            ASSERT_FALSE(why.empty()) << escaped(text);
            continue;
        }
        ++accepted;
        // strtod reads "inf", and turns "9e999" into infinity, so equality with it alone would let
        // these through.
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
        // Three files in four are mutated, then one in ten is replaced by random text. About 22 in
        // 100 stay untouched, some 67 of 300, which leaves room above the 20 good files required
        // at the end.
        if (pick(rng, 0, 3) > 0) bytes = mutate(rng, bytes);
        if (pick(rng, 0, 9) == 0) bytes = randomText(rng, "KYTB \n0123456789", 40);
        ASSERT_TRUE(testjob::writeFile("lsext007", bytes));

        TableFile table;
        table.setStorage(f.name);
        // The columns must match those the bytes were encoded with, or load() would treat even an
        // undamaged file as damaged.
        for (std::size_t c = 0; c < t.types.size(); ++c) {
            table.setColumnType(t.types[c], static_cast<std::int16_t>(c));
        }
        table.setNamePattern("lsext%03d");
        table.setNumber(7);

        std::vector<TableRow> rows;
        std::string error;
        // The format's own decoder decides what load() must do, because a mutated file may still
        // be valid.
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
            // Left in place, it would make the next damaged file go to "lsext007.bad.1", and the
            // checks above would read the old one.
            std::remove("lsext007.bad");
        }
        std::remove("lsext007");
    }
    EXPECT_GT(bad, 50);
    EXPECT_GT(good, 20);
}

}  // namespace
