// The undo journal's bytes: the exact layout of a small journal, round
// trips, a tail cut or garbled anywhere, and headers that are refused.
#include "jobdata/undo_journal_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobdata/crc32.h"

namespace {

// Puts the lowest byte first and works without the encoder, so the expected bytes are independent
// of it: le(154, 2) gives 0x9A 0x00.
std::string le(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    return out;
}

// The CRC-32 covers the whole body and follows it as four little-endian bytes. It comes from the
// library's own crc32, so these tests fix its place and extent, not its algorithm.
std::string sealed(std::string body) {
    return body + le(kyt::crc32(body), 4);
}

BeforeImage image(std::uint64_t record, unsigned char fill) {
    BeforeImage out;
    out.offset = record * POINT_RECORD_SIZE;
    for (std::size_t i = 0; i < out.bytes.size(); ++i) {
        out.bytes[i] = static_cast<unsigned char>(fill + i);
    }
    return out;
}

JournalHeader header() {
    JournalHeader h;
    h.command = "snap_chainages Run Snap";
    h.time = 1'798'000'000;
    // One hundred whole records and a fragment of 5 bytes. Record 100 therefore still starts
    // inside the database, while record 101 starts past its end; the cases below rely on both.
    h.sizeBefore = 100 * POINT_RECORD_SIZE + 5;
    h.sizeAfter = 100 * POINT_RECORD_SIZE + 5;
    h.database = {0x0803, 0x123456789AULL};
    return h;
}

TEST(UndoJournalFormat, ExactBytesOfASmallJournal) {
    JournalHeader h;
    h.command = "cmd";
    // A negative time fixes the two's complement form: -2 must come out as the eight bytes of
    // ~1ULL.
    h.time = -2;
    h.sizeBefore = 154;
    h.sizeAfter = 77;
    h.database = {7, 0x0102030405060708ULL};
    const BeforeImage one = image(1, 0x40);

    // Magic, version, command length, command, then five 64-bit numbers, all under one checksum: 8
    // + 2 + 2 + 3 + 40 + 4 = 59 bytes. The literal 77 further down also ties the format to the
    // record size.
    std::string want = sealed("PTDBUNDO" + le(1, 2) + le(3, 2) + "cmd" + le(~1ULL, 8) + le(154, 8) +
                              le(77, 8) + le(7, 8) + le(0x0102030405060708ULL, 8));
    EXPECT_EQ(encodeJournalHeader(h), want);
    const std::string entry =
        le(77, 8) + std::string(reinterpret_cast<const char*>(one.bytes.data()), 77);
    EXPECT_EQ(encodeJournalBatch(std::vector<BeforeImage>{one}), sealed(le(1, 4) + entry));
}

TEST(UndoJournalFormat, ATrailingFragmentsImageIsPaddedWithZeros) {
    const unsigned char fragment[] = {0xA1, 0xA2, 0xA3};
    JournalBatch batch;
    batch.add(154, fragment, sizeof fragment);
    // The zeros come from the counting constructor, because a literal would end at its first NUL.
    const std::string entry = le(154, 8) + "\xA1\xA2\xA3" + std::string(77 - 3, '\0');
    EXPECT_EQ(batch.sealed(), sealed(le(1, 4) + entry));
}

// A header and three batches of 1, 3 and 2 images; the batch ends are kept.
struct Sample {
    std::string bytes;
    // Entry 0 is the end of the header, so batchEnds[k] is where the journal stands after k
    // batches.
    std::vector<std::size_t> batchEnds;
    std::vector<BeforeImage> images;
};

Sample sample() {
    Sample s;
    s.bytes = encodeJournalHeader(header());
    s.batchEnds.push_back(s.bytes.size());
    // Records are out of order on purpose, so a decoder that sorted them would fail. Record 100 is
    // the trailing fragment.
    const std::vector<std::vector<BeforeImage>> batches = {
        {image(0, 1)}, {image(99, 2), image(5, 3), image(6, 4)}, {image(100, 5), image(7, 6)}};
    for (const auto& batch : batches) {
        s.bytes += encodeJournalBatch(batch);
        s.batchEnds.push_back(s.bytes.size());
        s.images.insert(s.images.end(), batch.begin(), batch.end());
    }
    return s;
}

// How many images the first `batches` batches of the sample hold.
std::size_t imagesIn(std::size_t batches) {
    // Running totals of the batch sizes 1, 3 and 2; they must change together with the batches in
    // sample().
    const std::size_t counts[] = {0, 1, 4, 6};
    return counts[batches];
}

TEST(UndoJournalFormat, RoundTrip) {
    const Sample s = sample();
    DecodedJournal journal;
    std::string error;
    ASSERT_TRUE(decodeJournal(s.bytes, journal, error)) << error;
    EXPECT_EQ(journal.header, header());
    EXPECT_EQ(journal.images, s.images);
    EXPECT_EQ(journal.batches, 3u);
    EXPECT_EQ(journal.tornBytes, 0u);
}

TEST(UndoJournalFormat, ATailCutAnywhereKeepsTheWholeBatchesBeforeIt) {
    const Sample s = sample();
    for (std::size_t cut = s.batchEnds.front(); cut <= s.bytes.size(); ++cut) {
        // Counts the batches that end at or before the cut. With ends at 79, 172, 435 and 613, a
        // cut at 200 leaves one whole batch and 28 torn bytes.
        std::size_t whole = 0;
        while (whole + 1 < s.batchEnds.size() && s.batchEnds[whole + 1] <= cut) ++whole;
        DecodedJournal journal;
        std::string error;
        ASSERT_TRUE(decodeJournal(std::string_view(s.bytes).substr(0, cut), journal, error)) << cut;
        EXPECT_EQ(journal.batches, whole) << cut;
        EXPECT_EQ(journal.tornBytes, cut - s.batchEnds[whole]) << cut;
        const std::vector<BeforeImage> want(s.images.begin(),
                                            s.images.begin() + static_cast<long>(imagesIn(whole)));
        EXPECT_EQ(journal.images, want) << cut;
    }
}

// A garbled byte past the header is damage, never a torn tail that would
// leave the batches after it unapplied: the journal is refused. Only a
// count of the last batch garbled to one the file's end cuts short looks
// like the tail of a killed command (its records cannot have been written).
TEST(UndoJournalFormat, AGarbledByteIsRefusedNotTakenForATornTail) {
    const Sample s = sample();
    int refused = 0;
    for (std::size_t at = s.batchEnds.front(); at < s.bytes.size(); ++at) {
        // Finds the batch that holds the byte. The loop needs no bound, since `at` stays below the
        // last batch end.
        std::size_t batch = 0;
        while (s.batchEnds[batch + 1] <= at) ++batch;
        std::string bytes = s.bytes;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
        DecodedJournal journal;
        std::string error;
        if (!decodeJournal(bytes, journal, error)) {
            ++refused;
            continue;
        }
        const bool lastCount = batch + 2 == s.batchEnds.size() && at < s.batchEnds[batch] + 4;
        ASSERT_TRUE(lastCount) << at;
        EXPECT_EQ(journal.batches, batch) << at;
    }
    // At most the four count bytes of the last batch may get through; without this floor a decoder
    // that refused less would still need catching byte by byte.
    EXPECT_GE(refused, static_cast<int>(s.bytes.size() - s.batchEnds.front()) - 4);
}

TEST(UndoJournalFormat, HeadersThatAreRefused) {
    const std::string good = encodeJournalHeader(header());
    std::string otherVersion = good;
    // Byte 8 is the low byte of the version, right after the magic. The checksum no longer fits
    // either, so the expected reason shows that the version is judged first.
    otherVersion[8] = 2;
    std::string garbled = good;
    // Hits the last 64-bit number, ahead of the four checksum bytes, so lengths and version stay
    // readable and the checksum alone gives the damage away.
    garbled[good.size() - 10] ^= 1;
    struct Case {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"", "not an undo journal"},       {"PTDBUNDX" + good.substr(8), "not an undo journal"},
        {good.substr(0, 9), "cut short"},  {good.substr(0, good.size() - 1), "cut short"},
        {otherVersion, "unknown version"}, {garbled, "bad checksum in the header"},
    };
    for (const Case& c : cases) {
        DecodedJournal journal;
        std::string error;
        EXPECT_FALSE(decodeJournal(c.bytes, journal, error)) << c.reason;
        EXPECT_EQ(error, c.reason);
    }
}

TEST(UndoJournalFormat, AnEntryNoCommandCanWriteIsRefused) {
    BeforeImage offRecord = image(3, 0);
    offRecord.offset += 1;
    // Both batches carry a correct checksum, so the offset check must refuse them. The second
    // starts with a good image to show that later entries are checked too.
    const std::vector<BeforeImage> bad[] = {{offRecord}, {image(0, 0), image(101, 0)}};
    for (const auto& batch : bad) {
        DecodedJournal journal;
        std::string error;
        EXPECT_FALSE(decodeJournal(encodeJournalHeader(header()) + encodeJournalBatch(batch),
                                   journal, error));
        EXPECT_EQ(error, "a record outside the database");
    }
}

}  // namespace
