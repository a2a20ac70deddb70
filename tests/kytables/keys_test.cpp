// The key decoder: every terminal's byte forms of the keys, Enter as CR,
// LF or CR LF, Esc against the start of a sequence, unknown sequences.
#include "kytables/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kyt {
namespace {

// All keys decodable from the bytes, as names, with `final` set at the end.
std::vector<std::string> decodeAll(const std::string& bytes, bool altKeys = false) {
    // All the bytes go in as one feed, so this helper shows the result for complete input; split
    // arrival is left to decodeWithoutFinal().
    KeyDecoder decoder(altKeys);
    decoder.feed(bytes);
    std::vector<std::string> keys;
    // KEY_NONE ends the loop, so next() must pass over an unknown sequence by itself and return
    // the key after it. If it returned KEY_NONE for the sequence, "\x1b[99~" before an x would end
    // the loop and the x would be missing from the result.
    for (int key; (key = decoder.next(true)) != KEY_NONE;) keys.push_back(keyName(key));
    // After a final call nothing may stay held back, even where a cut-off sequence was dropped
    // without giving a key.
    EXPECT_FALSE(decoder.pending());
    return keys;
}

// Keys that come without `final`, i.e. what the bytes decide on their own.
std::vector<std::string> decodeWithoutFinal(KeyDecoder& decoder, const std::string& bytes) {
    // The decoder belongs to the caller and keeps its state between calls, so a sequence begun in
    // one feed can be completed by the next.
    decoder.feed(bytes);
    std::vector<std::string> keys;
    // Here KEY_NONE can also mean that the bytes are still undecided; they stay in the decoder for
    // a later feed or a final call.
    for (int key; (key = decoder.next(false)) != KEY_NONE;) keys.push_back(keyName(key));
    return keys;
}

using Names = std::vector<std::string>;

// Bytes and the keys a terminal's decoder and a stream's decoder make of them.
struct BothWays {
    const char* what;
    std::string bytes;
    std::vector<std::string> terminal, stream;
};

template <std::size_t N>
void expectBothWays(const BothWays (&cases)[N]) {
    for (const BothWays& c : cases) {
        EXPECT_EQ(decodeAll(c.bytes, true), c.terminal) << c.what;
        EXPECT_EQ(decodeAll(c.bytes, false), c.stream) << c.what;
    }
}

// One row: `bytes` is fed whole, `keys` is the exact order of names expected, and an empty list
// means the input gives no key. `what` only labels a failure.
struct KeyCase {
    const char* what;
    std::string bytes;
    Names keys;
};

TEST(KeyDecoder, DecodesTheFormsOfEveryTerminal) {
    const std::string E = "\x1b";
    // Modifier parameters are accepted but leave no trace in the name: ESC [1;5A is plain "Up".
    // The byte 0xe9 must come out as "0xe9" even where char is signed and holds it as a negative
    // number. A control byte inside a sequence discards what came before it but is decoded itself,
    // so ESC [1 CR gives just "Enter".
    const KeyCase cases[] = {
        {"arrows, CSI", E + "[A" + E + "[B" + E + "[C" + E + "[D", {"Up", "Down", "Right", "Left"}},
        {"arrows, SS3", E + "OA" + E + "OB" + E + "OC" + E + "OD", {"Up", "Down", "Right", "Left"}},
        {"arrows with xterm modifiers", E + "[1;5A" + E + "[1;2D", {"Up", "Left"}},
        {"Home and End, xterm normal", E + "[H" + E + "[F", {"Home", "End"}},
        {"Home and End, application mode", E + "OH" + E + "OF", {"Home", "End"}},
        {"Home and End, console and PuTTY", E + "[1~" + E + "[4~", {"Home", "End"}},
        {"Home and End, rxvt", E + "[7~" + E + "[8~", {"Home", "End"}},
        {"Home and End with modifiers", E + "[1;5H" + E + "[1;2F", {"Home", "End"}},
        {"Insert, Delete, PgUp, PgDn",
         E + "[2~" + E + "[3~" + E + "[5~" + E + "[6~",
         {"Insert", "Delete", "PgUp", "PgDn"}},
        {"Delete with a modifier", E + "[3;5~", {"Delete"}},
        {"F1-F4, SS3", E + "OP" + E + "OQ" + E + "OR" + E + "OS", {"F1", "F2", "F3", "F4"}},
        {"F1-F4, SS3 with a modifier", E + "O2P" + E + "[1;2S", {"F1", "F4"}},
        {"F1-F5, rxvt and PuTTY",
         E + "[11~" + E + "[12~" + E + "[13~" + E + "[14~" + E + "[15~",
         {"F1", "F2", "F3", "F4", "F5"}},
        {"F1-F5, Linux console",
         E + "[[A" + E + "[[B" + E + "[[C" + E + "[[D" + E + "[[E",
         {"F1", "F2", "F3", "F4", "F5"}},
        {"F6-F12",
         E + "[17~" + E + "[18~" + E + "[19~" + E + "[20~" + E + "[21~" + E + "[23~" + E + "[24~",
         {"F6", "F7", "F8", "F9", "F10", "F11", "F12"}},
        {"F5 with a modifier", E + "[15;2~", {"F5"}},
        {"rxvt shifted and control keys",
         E + "[3$" + E + "[2^" + E + "[15@",
         {"Delete", "Insert", "F5"}},
        {"Shift-Tab, CSI Z and ESC TAB", E + "[Z" + E + "\t", {"Shift-Tab", "Shift-Tab"}},
        {"keypad Enter and digits", E + "OM" + E + "Oq" + E + "On", {"Enter", "'1'", "'.'"}},
        {"Enter as LF, CR, CR LF", "\n\r\r\n", {"Enter", "Enter", "Enter"}},
        {"CR LF LF is two Enters", "\r\n\n", {"Enter", "Enter"}},
        {"Backspace as DEL and BS, Tab", "\x7f\x08\t", {"Backspace", "Backspace", "Tab"}},
        {"Ctrl-C is Esc", "\x03", {"Esc"}},
        {"other bytes are themselves",
         "a1.-+\x0e\x19\xe9\x1a",
         {"'a'", "'1'", "'.'", "'-'", "'+'", "Ctrl-N", "Ctrl-Y", "0xe9", "Ctrl-Z"}},
        {"ESC and a letter", E + "x", {"Esc", "'x'"}},
        {"ESC ESC", E + E + "[A", {"Esc", "Up"}},
        {"lone ESC at the end", "a" + E, {"'a'", "Esc"}},
        {"unknown CSI sequences are skipped",
         E + "[99~" + E + "[?1;2c" + E + "[200~x" + E + "[99$y",
         {"'x'", "'y'"}},
        {"unknown SS3 and Linux sequences are skipped", E + "Oz" + E + "[[Zk", {"'k'"}},
        {"a control byte inside a sequence ends it", E + "[1\r" + E + "O\t", {"Enter", "Tab"}},
        {"a cut-off sequence at the end is dropped", "q" + E + "[1;5", {"'q'"}},
        {"a cut-off SS3 at the end is dropped", E + "O", {}},
    };
    // Each row gets a fresh decoder inside decodeAll(), so a CR or an unfinished sequence at the
    // end of one row can't affect the next.
    for (const KeyCase& c : cases) {
        EXPECT_EQ(decodeAll(c.bytes), c.keys) << c.what;
    }
}

// On a terminal ESC and a character typed together are one key with Alt;
// a stream keeps them apart (batch input is written that way).
TEST(KeyDecoder, AltKeysOnATerminal) {
    const std::string E = "\x1b";
    const BothWays cases[] = {
        {"ESC and a letter", E + "x", {"Alt-x"}, {"Esc", "'x'"}},
        {"ESC and a digit, then the digit", E + "11", {"Alt-1", "'1'"}, {"Esc", "'1'", "'1'"}},
        {"ESC and a blank", E + " ", {"Alt- "}, {"Esc", "' '"}},
        {"ESC [ and ESC O alone", E + "[", {"Alt-["}, {}},
        {"ESC O alone", E + "O", {"Alt-O"}, {}},
        {"ESC before a whole sequence",
         E + E + "[A" + E + E + "OP",
         {"Alt-Up", "Alt-F1"},
         {"Esc", "Up", "Esc", "F1"}},
        {"ESC ESC alone is Esc twice", E + E, {"Esc", "Esc"}, {"Esc", "Esc"}},
        {"ESC ESC and a letter", E + E + "u", {"Esc", "Alt-u"}, {"Esc", "Esc", "'u'"}},
        {"ESC before an unknown sequence", E + E + "[99~k", {"Esc", "'k'"}, {"Esc", "'k'"}},
        {"ESC and a control byte stay apart", E + "\r", {"Esc", "Enter"}, {"Esc", "Enter"}},
        {"the sequences are still keys",
         E + "[B" + E + "OA" + E + "\t",
         {"Down", "Up", "Shift-Tab"},
         {"Down", "Up", "Shift-Tab"}},
        {"a lone ESC is still Esc", "a" + E, {"'a'", "Esc"}, {"'a'", "Esc"}},
    };
    expectBothWays(cases);
}

// On a terminal the modifier forms of the function and cursor keys are
// keys of their own, in xterm's, rxvt's and the Linux console's forms; a
// stream leaves the modifiers out, as it always did.
TEST(KeyDecoder, ModifiedKeysOnATerminal) {
    const std::string E = "\x1b";
    const BothWays cases[] = {
        {"xterm F5 with each modifier",
         E + "[15;2~" + E + "[15;3~" + E + "[15;4~" + E + "[15;5~" + E + "[15;6~" + E + "[15;7~" +
             E + "[15;8~",
         {"Shift-F5", "Alt-F5", "Alt-Shift-F5", "Ctrl-F5", "Ctrl-Shift-F5", "Ctrl-Alt-F5",
          "Ctrl-Alt-Shift-F5"},
         {"F5", "F5", "F5", "F5", "F5", "F5", "F5"}},
        {"xterm F10, Delete and PgDn",
         E + "[21;3~" + E + "[3;5~" + E + "[6;2~",
         {"Alt-F10", "Ctrl-Delete", "Shift-PgDn"},
         {"F10", "Delete", "PgDn"}},
        {"xterm arrows, Home and End",
         E + "[1;5A" + E + "[1;2D" + E + "[1;3H" + E + "[1;6F",
         {"Ctrl-Up", "Shift-Left", "Alt-Home", "Ctrl-Shift-End"},
         {"Up", "Left", "Home", "End"}},
        {"xterm F1-F4",
         E + "[1;5P" + E + "[1;2S" + E + "O5Q" + E + "O2R",
         {"Ctrl-F1", "Shift-F4", "Ctrl-F2", "Shift-F3"},
         {"F1", "F4", "F2", "F3"}},
        {"modifier 1 is none", E + "[15;1~" + E + "[1;1A", {"F5", "Up"}, {"F5", "Up"}},
        {"rxvt Shift, Ctrl and Ctrl-Shift finals",
         E + "[15$" + E + "[15^" + E + "[15@" + E + "[3^",
         {"Shift-F5", "Ctrl-F5", "Ctrl-Shift-F5", "Ctrl-Delete"},
         {"F5", "F5", "F5", "Delete"}},
        {"rxvt arrows",
         E + "[a" + E + "[d" + E + "Oa" + E + "Oc",
         {"Shift-Up", "Shift-Left", "Ctrl-Up", "Ctrl-Right"},
         {}},
        {"rxvt and Linux Shift-F3 to Shift-F10",
         E + "[25~" + E + "[26~" + E + "[28~" + E + "[29~" + E + "[31~" + E + "[32~" + E + "[33~" +
             E + "[34~",
         {"Shift-F3", "Shift-F4", "Shift-F5", "Shift-F6", "Shift-F7", "Shift-F8", "Shift-F9",
          "Shift-F10"},
         {}},
        {"Ctrl-F10 of rxvt", E + "[21^", {"Ctrl-F10"}, {"F10"}},
        {"Alt both ways at once", E + E + "[15;3~", {"Alt-F5"}, {"Esc", "F5"}},
        {"ESC before a modified key", E + E + "[15;5~", {"Ctrl-Alt-F5"}, {"Esc", "F5"}},
        {"unknown numbers stay unknown", E + "[99;5~" + E + "[27~x", {"'x'"}, {"'x'"}},
    };
    expectBothWays(cases);
}

// Alt-Up sent one byte at a time still waits for its whole sequence.
TEST(KeyDecoder, AltKeysWaitForTheirSequenceInSplitFeeds) {
    // The decoder has to hold both ESC bytes until the A arrives. Giving the first one early would
    // put an "Esc" in the list, and "Alt-Up" could no longer be formed.
    KeyDecoder decoder(true);
    Names keys;
    for (char c : std::string("\x1b\x1b[1;3Ax")) {
        Names got = decodeWithoutFinal(decoder, std::string(1, c));
        keys.insert(keys.end(), got.begin(), got.end());
    }
    // The parentheses around the list are needed: the preprocessor would otherwise split the macro
    // arguments at the comma inside the braces.
    EXPECT_EQ(keys, (Names{"Alt-Up", "'x'"}));
    EXPECT_FALSE(decoder.pending());
}

// Only text made entirely of digits counts, so a sign, a leading blank or a unit gives the
// default. "0" is a valid wait and not a missing one. Large values are cut to the maximum,
// including the twenty nines, which don't fit in 64 bits and must not wrap round.
TEST(KeyDecoder, EscapeWaitComesFromEscdelay) {
    struct Case {
        const char* value;
        int ms;
    } cases[] = {
        {nullptr, DEFAULT_ESCAPE_WAIT_MS},
        {"", DEFAULT_ESCAPE_WAIT_MS},
        {"25", 25},
        {"0", 0},
        {"500", 500},
        {"10000", MAX_ESCAPE_WAIT_MS},
        {"99999999999999999999", MAX_ESCAPE_WAIT_MS},
        {"-5", DEFAULT_ESCAPE_WAIT_MS},
        {"1s", DEFAULT_ESCAPE_WAIT_MS},
        {" 50", DEFAULT_ESCAPE_WAIT_MS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeWaitMs(c.value), c.ms) << (c.value ? c.value : "unset");
    }
}

TEST(KeyDecoder, SplitFeedsGiveTheSameKeys) {
    // Every key of the first table sent one byte per feed.
    const std::string bytes = "\x1b[15;2~\x1b[[C\x1bOP\x1b[Z\rx\x1b[4~";
    KeyDecoder decoder;
    Names keys;
    // ESC [ [ C is the delicate one: the second [ would itself pass as the final byte of a CSI
    // sequence, so the decoder must go on waiting there. Ending the sequence early would turn the
    // C into a typed character instead of F3.
    for (char c : bytes) {
        Names got = decodeWithoutFinal(decoder, std::string(1, c));
        keys.insert(keys.end(), got.begin(), got.end());
    }
    EXPECT_EQ(keys, (Names{"F5", "F3", "F1", "Shift-Tab", "Enter", "'x'", "End"}));
    EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, LfRightAfterCrIsSwallowedEvenInALaterFeed) {
    // One decoder serves the whole test, since its memory of the last CR is what is checked. The
    // CR ending the second feed is the one whose LF opens the third, which is why "\n\n" gives a
    // single Enter there.
    KeyDecoder decoder;
    EXPECT_EQ(decodeWithoutFinal(decoder, "7\r"), (Names{"'7'", "Enter"}));
    // The Enter was given at once; the LF that follows later is its tail.
    EXPECT_EQ(decodeWithoutFinal(decoder, "\n0\r"), (Names{"'0'", "Enter"}));
    // Only the first LF: a second one is an Enter of its own.
    EXPECT_EQ(decodeWithoutFinal(decoder, "\n\n"), (Names{"Enter"}));
    // A key between them ends the pair.
    EXPECT_EQ(decodeWithoutFinal(decoder, "\ra\n"), (Names{"Enter", "'a'", "Enter"}));
}

TEST(KeyDecoder, EscWaitsUntilFinalWhenNothingFollows) {
    KeyDecoder decoder;
    EXPECT_EQ(decodeWithoutFinal(decoder, "\x1b"), Names{});
    EXPECT_TRUE(decoder.pending());
    // Asking again without new bytes must change nothing: the ESC is neither given nor lost.
    EXPECT_EQ(decoder.next(false), KEY_NONE);
    // The rest of a sequence arriving later completes it.
    EXPECT_EQ(decodeWithoutFinal(decoder, "[A"), Names{"Up"});

    decoder.feed("\x1b");
    EXPECT_EQ(decoder.next(false), KEY_NONE);
    // The final call settles the wait, and the same ESC that gave KEY_NONE a moment ago is now the
    // Esc key.
    EXPECT_EQ(decoder.next(true), KEY_ESC);
    EXPECT_FALSE(decoder.pending());

    // A partial sequence waits too, and is dropped when nothing more comes.
    decoder.feed("\x1b[1;");
    EXPECT_EQ(decoder.next(false), KEY_NONE);
    EXPECT_TRUE(decoder.pending());
    // The result is KEY_NONE both before and after the drop, so only pending() tells waiting from
    // finished. The "5" fed next must then be a character and not a further parameter of the
    // dropped sequence.
    EXPECT_EQ(decoder.next(true), KEY_NONE);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decodeWithoutFinal(decoder, "5"), Names{"'5'"});
}

TEST(KeyDecoder, OverLongSequenceIsSkippedWithoutGrowingOrLeakingCharacters) {
    KeyDecoder decoder;
    // The digits are all parameter bytes, so the sequence never reaches a final byte within this
    // feed.
    std::string endless = "\x1b[" + std::string(10000, '1');
    Names keys = decodeWithoutFinal(decoder, endless);
    EXPECT_EQ(keys, Names{});
    EXPECT_FALSE(decoder.pending());  // nothing is held back waiting for a final byte
    // Though nothing is pending, the decoder still knows it is inside the sequence: it discards
    // "111" and the closing ~, and z is the first key.
    EXPECT_EQ(decodeWithoutFinal(decoder, "111~z"), Names{"'z'"});
}

TEST(KeyDecoder, KeyNamesAreDistinct) {
    std::vector<std::string> seen;
    std::vector<int> keys;
    for (int key = 0; key <= KEY_F12; ++key) {
        if (key > 0xff && key < KEY_ENTER) continue;
        keys.push_back(key);
        keys.push_back(KEY_ALT | key);
        // Ctrl and Shift come only with the keys of sequences (Tab is a byte:
        // Shift-Tab is a key of its own).
        if (key < KEY_ENTER || key == KEY_TAB) continue;
        for (int modifiers : {KEY_SHIFT, KEY_CTRL, KEY_CTRL | KEY_SHIFT, KEY_MODIFIERS}) {
            keys.push_back(modifiers | key);
        }
    }
    for (int key : keys) {
        std::string name = keyName(key);
        for (const std::string& other : seen) ASSERT_NE(name, other) << key;
        seen.push_back(name);
    }
}

}  // namespace
}  // namespace kyt
