// What skew_sections says of itself for --help and --version.
#pragma once

#include "common/command_line.h"

extern const ProgramHelp SKEW_SECTIONS_HELP;
