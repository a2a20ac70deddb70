// The key decoder over any byte stream: the keys do not depend on how the
// stream is cut into reads, every byte is used up at the end of the input,
// and the buffer stays small however long the stream runs.
//
// Input: a byte (bits 0-3: how many chunk lengths follow; bit 4: the
// decoder of a terminal, which knows Alt keys), the chunk lengths used in
// turn, then the stream.
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "kytables/keys.h"

namespace {

// What a terminal program does: after each read, take the keys that are
// complete; at the end of the input, resolve what is left.
void takeKeys(kyt::KeyDecoder& decoder, bool final, std::vector<int>& keys) {
    for (int key = decoder.next(final); key != kyt::KEY_NONE; key = decoder.next(final)) {
        fuzz::check(key >= 0, "a key code is never negative");
        fuzz::check(!kyt::keyName(key).empty(), "every key has a name");
        keys.push_back(key);
    }
}

std::vector<int> decodeWhole(std::string_view stream, bool altKeys) {
    kyt::KeyDecoder decoder(altKeys);
    std::vector<int> keys;
    decoder.feed(std::string(stream));
    takeKeys(decoder, false, keys);
    takeKeys(decoder, true, keys);
    fuzz::check(!decoder.pending(), "the end of input leaves no byte undecoded");
    return keys;
}

// Longest escape sequence the decoder waits for, with room to spare.
constexpr std::size_t SEQUENCE_ROOM = 64;
// Decoded bytes are dropped once this many have gathered.
constexpr std::size_t DROP_AFTER = 4096;

std::vector<int> decodeInChunks(std::string_view stream, const std::vector<std::size_t>& lengths,
                                bool altKeys) {
    kyt::KeyDecoder decoder(altKeys);
    std::vector<int> keys;
    std::size_t at = 0;
    for (std::size_t i = 0; at < stream.size(); ++i) {
        const std::size_t length = lengths.empty() ? 1 : lengths[i % lengths.size()];
        const std::string_view chunk = stream.substr(at, length);
        at += chunk.size();
        decoder.feed(std::string(chunk));
        takeKeys(decoder, false, keys);
        fuzz::check(decoder.buffered() <= DROP_AFTER + SEQUENCE_ROOM + chunk.size(),
                    "the buffer holds only the bytes not yet decoded and a bounded rest");
    }
    takeKeys(decoder, true, keys);
    fuzz::check(!decoder.pending(), "the end of input leaves no byte undecoded");
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const bool altKeys = (mode & 0x10u) != 0;
    std::vector<std::size_t> lengths;
    for (int n = mode & 0x0F; n > 0; --n) lengths.push_back(in.byte() % 64 + 1);
    const std::string_view stream = in.rest();
    fuzz::check(decodeInChunks(stream, lengths, altKeys) == decodeWhole(stream, altKeys),
                "the keys do not depend on how the input is cut into reads");
    return 0;
}
