// Paths and texts as the user reads them, the system's error texts, the
// executable's path and the code page that liste.txt is written in.
#pragma once

#include <filesystem>
#include <string>

namespace lumaris {

// A path as the user reads it in a message: UTF-8, with the platform's separators.
std::string DisplayPath(const std::filesystem::path& path);

// A UTF-8 text (an edit's content, a command-line argument) as a path.
std::filesystem::path PathFromUtf8(const std::string& text);

// The system's description of an error code (errno on POSIX, GetLastError on
// Windows), without trailing blanks, line breaks and full stops.
std::string SystemErrorText(int code);

// The text above with those trailing characters removed; shared by both platforms.
std::string TrimSystemErrorText(std::string text);

// The full path of the running executable.
std::filesystem::path ExecutablePath();

// Whether liste.txt starts with a UTF-8 byte-order mark on a system whose
// ANSI code page is the given one: only where that code page is UTF-8.
bool ListNeedsByteOrderMark(unsigned ansiCodePage);

// The system's ANSI code page; 0 on systems that have none.
unsigned AnsiCodePage();

#ifdef _WIN32
// UTF-16 from the system as UTF-8; length in UTF-16 units.
std::string Utf8FromWide(const wchar_t* text, int length);
#endif

}  // namespace lumaris
