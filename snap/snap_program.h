// The main flow of snap_chainages: layout, road prompt, table file, menu,
// editor, and the save at the end.
#pragma once

// Defines the layout of the snap chainages table on snapLayout.
void defineSnapLayout();

// Names and loads the table file of currentRoad into snapTable; a table
// another program has open, or one the user may not read, ends the program
// with status 2, having written nothing.
void loadSnapTable();

// Registers the two menu commands on snapEditor.
void registerSnapCommands();

// The whole program; never returns (every way out ends with status 0, but
// that of loadSnapTable).
[[noreturn]] void runSnapProgram();
