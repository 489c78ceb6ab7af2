// Windows input files: only a file on a disk, shared for reading only, so
// that one still being written is refused.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>

#include "Errors.h"
#include "Folders.h"
#include "InputFile.h"
#include "SystemText.h"

namespace lumaris {

InputFile::InputFile(const std::filesystem::path& path, std::uint64_t maxSize) {
    handle_ = CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw EFOpenError("Cannot open file \"" + OneLine(DisplayPath(path)) + "\". " +
                          SystemErrorText(static_cast<int>(GetLastError())));
    }
    // A constructor that raises runs no destructor: the handle is closed here.
    try {
        // Only a file on a disk is read: a device (NUL, CON, COM1) or a pipe is
        // refused before anything is read from it.
        const DWORD type = GetFileType(handle_);
        if (type != FILE_TYPE_DISK) {
            throw EFOpenError("Cannot open file \"" + OneLine(DisplayPath(path)) + "\". It is " +
                              (type == FILE_TYPE_PIPE ? "a pipe" : "a device") + ", not a regular file");
        }
        LARGE_INTEGER fileSize{};
        if (GetFileSizeEx(handle_, &fileSize)) {
            if (std::uint64_t(fileSize.QuadPart) > maxSize) RaiseFileTooLarge(path, maxSize);
            sizeWhenOpened_ = static_cast<std::size_t>(fileSize.QuadPart);
        }
    } catch (...) {
        CloseHandle(handle_);
        throw;
    }
}

InputFile::~InputFile() {
    CloseHandle(handle_);
}

std::size_t InputFile::ReadSome(std::uint8_t* into, std::size_t count) {
    // One call reads at most a DWORD's worth.
    DWORD got = 0;
    const DWORD ask = DWORD(std::min<std::size_t>(count, std::size_t(1) << 30));
    if (!ReadFile(handle_, into, ask, &got, nullptr)) throw EReadError("Stream read error");
    return got;
}

}  // namespace lumaris
