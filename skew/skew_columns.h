// The columns of the skew table: one row is one skew cross-section.
#pragma once

#include <cstdint>

constexpr std::int16_t SKEW_COL_CHAINAGE = 0;  // chainage of the section (double)
constexpr std::int16_t SKEW_COL_LEFT = 1;      // left point number (16-bit unsigned)
constexpr std::int16_t SKEW_COL_CENTRE = 2;    // centre point number
constexpr std::int16_t SKEW_COL_RIGHT = 3;     // right point number
constexpr std::int16_t SKEW_COL_BAND = 4;      // band width (double)
constexpr std::int16_t SKEW_COLUMNS = 5;
