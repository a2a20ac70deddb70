// Road numbers as the prompts give them back.
#pragma once

#include <cstdint>

using RoadNo = std::int16_t;

constexpr RoadNo MAX_ROAD_NO = 32000;  // the largest road accepted
constexpr RoadNo ALL_ROADS = -1;       // every road (skew_sections)
constexpr RoadNo QUIT_ROAD = -99;      // Esc at the all-roads prompt
constexpr RoadNo NO_ROAD = -1;         // no road chosen (single-road prompt)
