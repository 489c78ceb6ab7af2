/*
 * Converts text between UTF-8 and UTF-16 by calling the system twice, first for the length and
 * then to fill a string of exactly that size. Explicit lengths are passed, so embedded nulls
 * survive.
 */
#include "Text.h"

#include <windows.h>

std::wstring Widen(std::string_view text) {
    // The system call rejects a zero length, so empty text returns early.
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size);
    return result;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring WidenLines(std::string_view text) {
    std::wstring lines;
    for (const wchar_t c : Widen(text)) {
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    return lines;
}
