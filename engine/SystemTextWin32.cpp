// Windows error texts, the executable's path and the ANSI code page. Paths
// are UTF-16 end to end.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <utility>

#include "SystemText.h"

namespace lumaris {

std::string Utf8FromWide(const wchar_t* text, int length) {
    // Also covers a failed FormatMessageW, which leaves length 0 and a null buffer.
    if (length <= 0) return {};
    // The first call only measures. With an explicit length, no terminator is counted or written.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

std::string SystemErrorText(int code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own memory, hence the cast address
    // and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are
    // passed.
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = Utf8FromWide(buffer, static_cast<int>(length));
    if (buffer != nullptr) LocalFree(buffer);
    return TrimSystemErrorText(std::move(text));
}

std::filesystem::path ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A truncated path returns the full buffer size, so only a smaller length is complete;
        // otherwise the buffer doubles and the call is repeated.
        if (length < buffer.size()) {
            buffer.resize(length);
            return std::filesystem::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

unsigned AnsiCodePage() {
    return GetACP();
}

}  // namespace lumaris
