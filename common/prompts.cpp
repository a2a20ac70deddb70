// The road prompts, the message boxes and the console notices, all built
// from the table library's windows in one pattern: open, fill, show, wait,
// destroy.
#include "common/prompts.h"

#include <climits>
#include <string>

#include "common/tablelib.h"

namespace {

constexpr char ESC = 0x1B;
constexpr std::int16_t ANSWER_LENGTH = 5;

// Shows the road prompt and gives back a copy of the answer, taken before the
// window goes away. `window` stays on the screen for the caller.
std::string askRoad(TextWindow& window, const char* text) {
    window.open(3, 60, 15, 10);
    window.setLine(text, 0);
    window.show();
    const char* answer = window.input(ANSWER_LENGTH);
    return answer != nullptr ? std::string(answer) : std::string();
}

// The box over the prompt window; it is gone again when this returns.
void showOutOfRange() {
    showMessage(4, 35, 20, 12, {"Road Number out of range", "Hit a key to continue"}, WAIT_KEY);
}

bool isAtoiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

RoadNo promptRoadNumber(const char* text) {
    TextWindow prompt;
    std::string answer = askRoad(prompt, text);
    if (!answer.empty() && answer[0] == ESC) return NO_ROAD;
    long number = atoiValue(answer.c_str());
    if (number >= 1 && number <= MAX_ROAD_NO) return static_cast<RoadNo>(number);
    showOutOfRange();
    return NO_ROAD;
}

RoadNo promptRoadOrAll() {
    TextWindow prompt;
    std::string answer = askRoad(prompt, "Enter road number [A for all] ? ");
    long number;
    if (answer.empty() || answer[0] == 'a' || answer[0] == 'A') {
        number = ALL_ROADS;
    } else if (answer[0] == ESC) {
        return QUIT_ROAD;
    } else {
        number = atoiValue(answer.c_str());
    }
    if (number >= -1 && number <= MAX_ROAD_NO) return static_cast<RoadNo>(number);
    showOutOfRange();
    // Not -1: that would mean every road, and a mistyped road must not
    // start work on all of them.
    return QUIT_ROAD;
}

void showMessage(std::int16_t lines, std::int16_t width, std::int16_t row, std::int16_t column,
                 std::initializer_list<const char*> texts, WaitKind wait) {
    TextWindow box;
    box.open(lines, width, row, column);
    std::int16_t line = 0;
    for (const char* text : texts) box.setLine(text, line++);
    box.show();
    if (wait == WAIT_KEY) {
        getch();
    } else {
        box.input(1);
    }
}

void consoleNotice(const char* text) {
    consoleWrite(text);
    getch();
}

long atoiValue(const char* text) {
    const char* p = text;
    while (isAtoiBlank(*p)) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Accumulated on the side of the sign, so LONG_MIN itself is reached.
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        if (negative) {
            if (value < (LONG_MIN + digit) / 10) return LONG_MIN;
            value = value * 10 - digit;
        } else {
            if (value > (LONG_MAX - digit) / 10) return LONG_MAX;
            value = value * 10 + digit;
        }
    }
    return value;
}
