// The road prompts, the message boxes and the console notices.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "jobdata/road.h"

// A road in 1..MAX_ROAD_NO, or NO_ROAD (Esc, or out of range after the box).
RoadNo promptRoadNumber(const char* text);
// ALL_ROADS, a road in 0..MAX_ROAD_NO, or QUIT_ROAD (Esc, or out of range
// after the box).
RoadNo promptRoadOrAll();

enum WaitKind {
    WAIT_KEY,    // one key read with getch
    WAIT_FIELD,  // a one-character input field in the box; the answer is ignored
};

// Shows a box of the given geometry with one to three text lines, waits,
// and removes it.
void showMessage(std::int16_t lines, std::int16_t width, std::int16_t row, std::int16_t column,
                 std::initializer_list<const char*> texts, WaitKind wait);

// Writes the text to the console, then reads one key.
void consoleNotice(const char* text);

// The text converted as the standard atoi does (leading blanks, a sign,
// digits up to the first other character; none give 0), saturated at the
// limits of long instead of overflowing.
long atoiValue(const char* text);
