// The road prompts, the message boxes and the console notices, through the
// scripted terminal: answers to results, the texts shown, the boxes' places.
#include "common/prompts.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "common/tablelib.h"
#include "compiler/gcc_restrict.h"
#include "tests/support/scripted_io.h"

namespace {

using kyt::testing::ScopedUi;

const std::string PROMPT_TEXT = "Enter road number for correction";
const std::string ALL_PROMPT_LINE = "Enter road number [A for all] ?\n";
const std::string BOX_LINES = "Road Number out of range\nHit a key to continue\n";

struct AnswerCase {
    const char* typed;  // the keys typed at the prompt
    RoadNo result;
    bool box;  // the out-of-range box is shown and waits for a key
};

// Runs a prompt on the typed keys followed by one spare key 'Z': the box, when
// shown, takes it; otherwise it is still there to read.
void checkAnswers(const std::vector<AnswerCase>& cases, const std::function<RoadNo()>& prompt,
                  const std::string& promptLine) {
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
        ScopedUi term(std::string(c.typed) + "Z");
        EXPECT_EQ(prompt(), c.result);
        EXPECT_EQ(term.output(), promptLine + (c.box ? BOX_LINES : ""));
        EXPECT_EQ(getch(), c.box ? 0x1B : 'Z');
    }
}

TEST(PromptRoadNumberTest, AnswersGiveRoadsOrNoRoad) {
    checkAnswers(
        {
            {"7\r", 7, false},
            {"1\r", 1, false},
            {"32000\r", 32000, false},
            {" 5\r", 5, false},  // a leading blank is skipped
            {"+9\r", 9, false},
            {"12ab\r", 12, false},       // digits up to the first other character
            {"123456\r", 12345, false},  // the field holds five characters
            {"32001\r", NO_ROAD, true},
            {"0\r", NO_ROAD, true},
            {"\r", NO_ROAD, true},  // empty: no digits, 0
            {"all\r", NO_ROAD, true},
            {"-1\r", NO_ROAD, true},
            {"-99\r", NO_ROAD, true},
            {"\x1b", NO_ROAD, false},  // Esc: at once, no box
            {"12\x1b", NO_ROAD, false},
        },
        [] { return promptRoadNumber(PROMPT_TEXT.c_str()); }, PROMPT_TEXT + "\n");
}

TEST(PromptRoadOrAllTest, AnswersGiveRoadsAllOrQuit) {
    checkAnswers(
        {
            {"\r", ALL_ROADS, false},
            {"a\r", ALL_ROADS, false},
            {"All\r", ALL_ROADS, false},
            {"A9\r", ALL_ROADS, false},
            {"-1\r", ALL_ROADS, false},
            {"0\r", 0, false},
            {"x\r", 0, false},  // no digits: road 0
            {" 7\r", 7, false},
            {"32000\r", 32000, false},
            {"\x1b", QUIT_ROAD, false},
            // Out of range: the box, then QUIT_ROAD (never -1, which would
            // mean every road).
            {"32001\r", QUIT_ROAD, true},
            {"-2\r", QUIT_ROAD, true},
            {"-99\r", QUIT_ROAD, true},
        },
        [] { return promptRoadOrAll(); }, ALL_PROMPT_LINE);
}

// A scripted terminal in screen mode that keeps a picture of the screen at
// every read, so the windows can be seen while they wait.
class SnapshotIo : public kyt::testing::ScriptedIo {
public:
    using ScriptedIo::ScriptedIo;
    kyt::Ui* ui = nullptr;
    std::vector<std::vector<std::string>> screens;

    int readByte(int timeoutMs) override {
        if (ui != nullptr) {
            std::vector<std::string> rows;
            for (int r = 0; r < kyt::SCREEN_ROWS; ++r) rows.push_back(ui->screen().rowText(r));
            screens.push_back(rows);
        }
        return ScriptedIo::readByte(timeoutMs);
    }
};

class ScreenPrompt {
public:
    explicit ScreenPrompt(const std::string& keys) : io_(keys, kyt::testing::TERMINAL), ui_(io_) {
        io_.ui = &ui_;
        previous_ = kyt::setUi(&ui_);
    }
    ~ScreenPrompt() { kyt::setUi(previous_); }
    const std::vector<std::vector<std::string>>& screens() const { return io_.screens; }
    const kyt::Ui& ui() { return ui_; }

private:
    SnapshotIo io_;
    kyt::Ui ui_;
    kyt::Ui* previous_;
};

// The frame of a window of `lines` x `width` at (row, col) with its text lines.
void expectWindow(const std::vector<std::string>& screen, int row, int col, int lines, int width,
                  const std::vector<std::string>& texts) {
    GCC_RESTRICT_FALSE_POSITIVE_BEGIN
    const std::string edge = "+" + std::string(static_cast<std::size_t>(width - 2), '-') + "+";
    GCC_RESTRICT_FALSE_POSITIVE_END
    EXPECT_EQ(
        screen[static_cast<std::size_t>(row)].substr(static_cast<std::size_t>(col), edge.size()),
        edge);
    EXPECT_EQ(screen[static_cast<std::size_t>(row + lines - 1)].substr(
                  static_cast<std::size_t>(col), edge.size()),
              edge);
    for (int i = 0; i < lines - 2; ++i) {
        const std::string& text = screen[static_cast<std::size_t>(row + 1 + i)];
        EXPECT_EQ(text[static_cast<std::size_t>(col)], '|');
        EXPECT_EQ(text[static_cast<std::size_t>(col + width - 1)], '|');
        if (static_cast<std::size_t>(i) < texts.size()) {
            EXPECT_EQ(text.substr(static_cast<std::size_t>(col + 2),
                                  texts[static_cast<std::size_t>(i)].size()),
                      texts[static_cast<std::size_t>(i)]);
        }
    }
}

TEST(PromptScreenTest, OutOfRangeBoxStandsOverThePromptThenBothGo) {
    ScreenPrompt term("0\rk");
    ASSERT_EQ(promptRoadNumber(PROMPT_TEXT.c_str()), NO_ROAD);
    ASSERT_GE(term.screens().size(), 2u);
    // The first read: the prompt alone.
    const auto& asking = term.screens().front();
    expectWindow(asking, 15, 10, 3, 60, {PROMPT_TEXT});
    EXPECT_EQ(asking[21], std::string(80, ' '));
    // The last read is the box's key: the box over the prompt, which stays.
    const auto& boxed = term.screens().back();
    expectWindow(boxed, 20, 12, 4, 35, {"Road Number out of range", "Hit a key to continue"});
    expectWindow(boxed, 15, 10, 3, 60, {PROMPT_TEXT});
    // Afterwards the screen is as it was.
    kyt::Screen blank;
    EXPECT_TRUE(kyt::ui().screen() == blank);
}

TEST(ShowMessageTest, BoxWaitsForItsKindOfKeyThenGoes) {
    struct Case {
        WaitKind wait;
        const char* keys;
        int next;  // the key read after the box
    };
    // WAIT_KEY takes one key; WAIT_FIELD takes one key in its field, even a
    // special one such as an arrow.
    const Case cases[] = {{WAIT_KEY, "xy", 'y'},
                          {WAIT_FIELD, "xy", 'y'},
                          {WAIT_FIELD, "\x1b[Ay", 'y'},
                          {WAIT_KEY, "\ry", 'y'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ScopedUi term(c.keys);
        showMessage(5, 40, 20, 5, {"Line one", "Line  two  ", "three"}, c.wait);
        EXPECT_EQ(term.output(), "Line one\nLine  two\nthree\n");
        EXPECT_EQ(getch(), c.next);
    }
}

TEST(ShowMessageTest, BoxGeometryOnTheScreen) {
    ScreenPrompt term("k");
    showMessage(4, 40, 20, 5, {"Points not found", "Hit a key"}, WAIT_FIELD);
    ASSERT_FALSE(term.screens().empty());
    expectWindow(term.screens().back(), 20, 5, 4, 40, {"Points not found", "Hit a key"});
    kyt::Screen blank;
    EXPECT_TRUE(kyt::ui().screen() == blank);
}

TEST(ConsoleNoticeTest, WritesTheTextAsItIsThenReadsOneKey) {
    ScopedUi term("kq");
    consoleNotice("\x1b[2J\n\tUnable to open 'kyprm.dat'");
    EXPECT_EQ(term.output(), "\x1b[2J\n\tUnable to open 'kyprm.dat'");
    EXPECT_EQ(getch(), 'q');
}

TEST(AtoiValueTest, ConvertsAsAtoiAndSaturates) {
    struct Case {
        const char* text;
        long value;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  \t42", 42},
        {"\n\v\f\r7", 7},
        {"+15", 15},
        {"-15", -15},
        {"- 15", 0},  // a sign must be followed by digits
        {"+-3", 0},
        {"12ab34", 12},
        {"007", 7},
        {"9223372036854775807", LONG_MAX},
        {"9223372036854775808", LONG_MAX},
        {"99999999999999999999999", LONG_MAX},
        {"-9223372036854775808", LONG_MIN},
        {"-9223372036854775809", LONG_MIN},
        {"-99999999999999999999999", LONG_MIN},
    };
    static_assert(sizeof(long) == 8, "the limits above are those of a 64-bit long");
    for (const Case& c : cases) {
        EXPECT_EQ(atoiValue(c.text), c.value) << "\"" << c.text << "\"";
    }
}

}  // namespace
