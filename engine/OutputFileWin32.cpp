// The Windows file writer: the old file held unshared until the new one is
// renamed over it.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <utility>

#include "Folders.h"
#include "Interrupts.h"
#include "OutputFile.h"
#include "UnfinishedFiles.h"

namespace lumaris {

OutputFile::OutputFile(std::filesystem::path::string_type path)
    : path_(std::move(path)), systemPath_(SystemPath(path_).native()), handle_(INVALID_HANDLE_VALUE) {
    HANDLE old = INVALID_HANDLE_VALUE;
    auto fail = [&](DWORD code) {
        if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
        RaiseCreateError(static_cast<int>(code));
    };
    // The file to be replaced must be one that can be written and that nobody
    // holds open: it is opened so, unshared, until it is replaced.
    const DWORD attributes = GetFileAttributesW(systemPath_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        fail(ERROR_ACCESS_DENIED);
    }
    // A link at the name is replaced; what it points to is never opened.
    const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link) {
        old = CreateFileW(systemPath_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (old == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) fail(GetLastError());
    }
    oldHandle_ = old;
}

bool OutputFile::NewFileOpen() const {
    return handle_ != INVALID_HANDLE_VALUE;
}

void OutputFile::CreateNewFile() {
    // Shared for deleting only, so that the Ctrl+C handler can remove it; the
    // name is published first, so that an interrupt at any moment removes it.
    for (;;) {
        // In the system's form, as the interrupt handler removes it too.
        temporary_ = NewUnfinishedFileName(systemPath_);
        published_ = PublishFileBeingWritten(temporary_.c_str());
        handle_ = CreateFileW(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) break;
        const DWORD code = GetLastError();
        if (published_) WithdrawFileBeingWritten();
        published_ = false;
        temporary_.clear();
        // A file of that name left by an earlier process of the same id: take the next.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            Discard();
            RaiseCreateError(static_cast<int>(code));
        }
    }
}

void OutputFile::Discard() noexcept {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = INVALID_HANDLE_VALUE;
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
    if (published_) WithdrawFileBeingWritten();
    published_ = false;
    temporary_.clear();
    if (oldHandle_ != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(oldHandle_));
    oldHandle_ = INVALID_HANDLE_VALUE;
}

std::size_t OutputFile::StoreSome(const char* data, std::size_t size) {
    // One call writes at most a DWORD's worth.
    const DWORD ask = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD stored = 0;
    const bool written = WriteFile(static_cast<HANDLE>(handle_), data, ask, &stored, nullptr) != 0;
    if (!written || stored == 0) RaiseWriteError(static_cast<int>(written ? DWORD(ERROR_DISK_FULL) : GetLastError()));
    return stored;
}

std::optional<std::uint64_t> OutputFile::SizeOfOldFileToCompare() const {
    // Read through the handle held unshared since the checks, so that nobody
    // changes the file meanwhile.
    LARGE_INTEGER size{};
    if (oldHandle_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(static_cast<HANDLE>(oldHandle_), &size)) {
        return std::nullopt;
    }
    return std::uint64_t(size.QuadPart);
}

std::size_t OutputFile::ReadOldFile(std::uint64_t offset, std::uint8_t* into, std::size_t count) const {
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    const DWORD ask = DWORD(std::min<std::size_t>(count, std::size_t(1) << 30));
    if (!ReadFile(static_cast<HANDLE>(oldHandle_), into, ask, &got, &at)) return 0;
    return got;
}

void OutputFile::Commit() {
    if (unchanged_) {
        Discard();
        return;
    }
    ConfirmFolderStillHeldOrDiscard();
    if (handle_ == INVALID_HANDLE_VALUE) CreateNewFile();
    bool moved = false;
    DWORD code = 0;
    {
        // The interrupt handler sees the new file either before it is renamed
        // (and removes it) or not at all.
        InterruptsHeldOff heldOff;
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = INVALID_HANDLE_VALUE;
        if (oldHandle_ != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(oldHandle_));
        oldHandle_ = INVALID_HANDLE_VALUE;
        moved = MoveFileExW(temporary_.c_str(), systemPath_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        code = GetLastError();
        if (published_) WithdrawFileBeingWrittenHeldOff();
        published_ = false;
    }
    if (!moved) {
        DeleteFileW(temporary_.c_str());
        temporary_.clear();
        RaiseCreateError(static_cast<int>(code));
    }
    temporary_.clear();
}

}  // namespace lumaris
