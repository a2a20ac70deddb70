// Plain console access for the programs: one key without echo, and text
// written to the console (printf-like) that works on a terminal in screen
// mode as well as in a pipe.
#pragma once

// Reads one key without echo; the key codes of kytables/keys.h (a plain
// character is its byte). Esc is 0x1B.
int getch();

// Writes console text: a stream gets it byte for byte; on a terminal it is
// drawn over the picture ("\e[2J" at its start clears the screen first).
void consoleWrite(const char* text);
