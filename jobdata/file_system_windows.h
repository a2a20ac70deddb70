// What the Windows file system (WindowsFileSystem, jobdata/file_system.h)
// shares with the rest of the Windows code: Win32 errors as errno values,
// and UTF-8 paths as the wide texts of the W calls.
#pragma once

#include <string>

// The errno that means what a Win32 error code means (EIO for the rest).
int errnoOfWin32Error(unsigned long error);
// A UTF-8 text as UTF-16 for the wide calls; false for bytes that are not
// UTF-8.
bool utf8ToWide(const std::string& text, std::wstring& wide);
std::string wideToUtf8(const std::wstring& wide);
