// The steps of the skew_sections program: the layout, the road prompt, the
// table file, the menu, the editor and the end.
#pragma once

// Defines the skew table's layout on skewLayout.
void defineSkewLayout();
// Defines skewTable's columns and file name for currentRoad.
void defineSkewTableFile();
// Puts the three commands on the editor's menu.
void registerSkewMenu();
// The whole program; never returns.
[[noreturn]] void runSkewSections();
