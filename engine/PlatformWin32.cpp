// Windows files, error texts, the executable's path and the ANSI code page.
// Paths are UTF-16 end to end.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "Errors.h"
#include "Platform.h"

namespace lumaris {

namespace {

std::string Utf8FromWide(const wchar_t* text, int length) {
    if (length <= 0) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}

}  // namespace

std::string SystemErrorText(int code) {
    wchar_t* buffer = nullptr;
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

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t spareCapacity,
                                        std::uint64_t maxSize) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw EFOpenError("Cannot open file \"" + DisplayPath(path) + "\". " +
                          SystemErrorText(static_cast<int>(GetLastError())));
    }
    std::vector<std::uint8_t> bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size)) {
        if (std::uint64_t(size.QuadPart) > maxSize) {
            CloseHandle(file);
            RaiseFileTooLarge(path, maxSize);
        }
        bytes.reserve(static_cast<std::size_t>(size.QuadPart) + spareCapacity);
    }
    std::uint8_t chunk[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            CloseHandle(file);
            throw EReadError("Stream read error");
        }
        if (got == 0) break;
        if (bytes.size() + got > maxSize) {
            CloseHandle(file);
            RaiseFileTooLarge(path, maxSize);
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    CloseHandle(file);
    return bytes;
}

OutputFile::OutputFile(const std::filesystem::path& path) {
    // Share mode 0: nobody else may open the file while it is written, and a
    // file that another program holds open cannot be replaced.
    handle_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw EFCreateError("Cannot create file \"" + DisplayPath(path) + "\". " +
                            SystemErrorText(static_cast<int>(GetLastError())));
    }
}

OutputFile::~OutputFile() {
    CloseHandle(static_cast<HANDLE>(handle_));
}

void OutputFile::WriteBlock(const void* data, std::size_t size) {
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        DWORD ask = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD stored = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), next, ask, &stored, nullptr) || stored == 0) {
            throw EWriteError("Stream write error");
        }
        next += stored;
        size -= stored;
    }
}

}  // namespace lumaris
