// Text taken from the job's files and folders (a name, a path, a field of
// kyprm.dat, the bytes of a line) as it may be shown to a person: on a
// terminal, in a box, in a message on standard error. Such text is data,
// and a byte of it must never act on the terminal (retitle it, colour it,
// move the cursor) nor start a line of its own in the output.
#pragma once

#include <string>
#include <string_view>

// `bytes` with every control character shown visibly, and the rest as it is:
// - printable ASCII and valid UTF-8 (a folder "Straße/") stay as they are;
// - ESC shows as \e, a line feed as \n, a carriage return as \r, a tab as \t;
// - every other byte below 0x20, DEL, the C1 controls U+0080..U+009F and
//   each byte that is not part of valid UTF-8 show as \xNN (two lowercase
//   hexadecimal digits of the byte);
// - a backslash stays single, so that a DOS path (C:\JOBS\A12\) reads as it
//   is, except where what is shown after it would make it read as one of
//   the escapes above: before e, n, r, t, x or a backslash (an escape's
//   included) it shows as \\.
// So the text shown reads back to the bytes exactly: \\ is one backslash,
// \e \n \r \t \xNN the bytes they name, and any other backslash itself.
std::string visibleText(std::string_view bytes);

// The length of the valid UTF-8 sequence of a printable character of two to
// four bytes at the start of `bytes` (not overlong, no surrogate, at most
// U+10FFFF, not a C1 control); 0 when there is none.
std::size_t printableUtf8Length(std::string_view bytes);
