// What snap_chainages says of itself for --help and --version.
#pragma once

#include "common/command_line.h"

extern const ProgramHelp SNAP_CHAINAGES_HELP;
