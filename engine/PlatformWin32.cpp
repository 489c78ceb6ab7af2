// Windows files, error texts, the executable's path and the ANSI code page.
// Paths are UTF-16 end to end.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>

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

InputFile::InputFile(const std::filesystem::path& path, std::uint64_t maxSize) {
    handle_ = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw EFOpenError("Cannot open file \"" + DisplayPath(path) + "\". " +
                          SystemErrorText(static_cast<int>(GetLastError())));
    }
    // A constructor that raises runs no destructor: the handle is closed here.
    try {
        // Only a file on a disk is read: a device (NUL, CON, COM1) or a pipe is
        // refused before anything is read from it.
        const DWORD type = GetFileType(handle_);
        if (type != FILE_TYPE_DISK) {
            throw EFOpenError("Cannot open file \"" + DisplayPath(path) + "\". It is " +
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

namespace {

// The file being written, for the console's Ctrl+C handler, which runs on a
// thread of its own: the lock keeps the name and the file's renaming apart
// from it.
SRWLOCK fileBeingWrittenLock = SRWLOCK_INIT;
const wchar_t* fileBeingWritten = nullptr;

// Numbers the new files of this process; the process id tells two programs apart.
std::atomic<unsigned> newFileCounter{0};

}  // namespace

std::string ThisMachineName() {
    static const std::string name = [] {
        wchar_t host[256] = {};
        DWORD length = DWORD(std::size(host));
        if (!GetComputerNameExW(ComputerNameDnsHostname, host, &length)) length = 0;
        return MachineNameFrom(Utf8FromWide(host, int(length)));
    }();
    return name;
}

bool ProcessHasEnded(std::uint64_t process) {
    // 0 is the idle process's, no program's.
    if (process == 0 || process > 0xFFFFFFFFu) return true;
    HANDLE handle = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(process));
    if (handle == nullptr) return GetLastError() == ERROR_INVALID_PARAMETER;  // denied: it is there
    const bool ended = WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    CloseHandle(handle);
    return ended;
}

namespace {

// The new file's name beside the final one, naming the machine and the
// process that write it ("w": a Windows process), so that two programs never
// choose the same name and a later run can tell whether its writer is gone.
std::wstring NewFileName(const std::wstring& full) {
    static const std::wstring mark = (PathFromUtf8(".lumaris-" + ThisMachineName() + "-w")).native();
    const std::size_t slash = full.find_last_of(L"\\/");
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    std::wstring name = full.substr(0, nameStart);
    name += L'.';
    name.append(full, nameStart, std::wstring::npos);
    name += mark;
    name += std::to_wstring(GetCurrentProcessId());
    name += L'-';
    name += std::to_wstring(++newFileCounter);
    name += L".tmp";
    return name;
}

void Publish(const wchar_t* name) {
    AcquireSRWLockExclusive(&fileBeingWrittenLock);
    fileBeingWritten = name;
    ReleaseSRWLockExclusive(&fileBeingWrittenLock);
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path::string_type path)
    : path_(std::move(path)), handle_(INVALID_HANDLE_VALUE) {
    HANDLE old = INVALID_HANDLE_VALUE;
    auto fail = [&](DWORD code) {
        if (old != INVALID_HANDLE_VALUE) CloseHandle(old);
        throw EFCreateError("Cannot create file \"" + DisplayPath(path_) + "\". " +
                            SystemErrorText(static_cast<int>(code)));
    };
    // The file to be replaced must be one that can be written and that nobody
    // holds open: it is opened so, unshared, until it is replaced.
    const DWORD attributes = GetFileAttributesW(path_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        fail(ERROR_ACCESS_DENIED);
    }
    // A link at the name is replaced; what it points to is never opened.
    const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link) {
        old = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (old == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_NOT_FOUND) fail(GetLastError());
    }
    oldHandle_ = old;
}

void OutputFile::CreateNewFile() {
    // Shared for deleting only, so that the Ctrl+C handler can remove it; the
    // name is published first, so that an interrupt at any moment removes it.
    for (;;) {
        temporary_ = NewFileName(path_);
        AcquireSRWLockExclusive(&fileBeingWrittenLock);
        published_ = fileBeingWritten == nullptr;
        if (published_) fileBeingWritten = temporary_.c_str();
        ReleaseSRWLockExclusive(&fileBeingWrittenLock);
        handle_ = CreateFileW(temporary_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) break;
        const DWORD code = GetLastError();
        if (published_) Publish(nullptr);
        published_ = false;
        temporary_.clear();
        // A file of that name left by an earlier process of the same id: take the next.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            Discard();
            throw EFCreateError("Cannot create file \"" + DisplayPath(path_) + "\". " +
                                SystemErrorText(static_cast<int>(code)));
        }
    }
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() noexcept {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = INVALID_HANDLE_VALUE;
    if (!temporary_.empty()) DeleteFileW(temporary_.c_str());
    if (published_) Publish(nullptr);
    published_ = false;
    temporary_.clear();
    if (oldHandle_ != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(oldHandle_));
    oldHandle_ = INVALID_HANDLE_VALUE;
}

void OutputFile::WriteBlock(const void* data, std::size_t size) {
    if (handle_ == INVALID_HANDLE_VALUE) CreateNewFile();
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        DWORD ask = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD stored = 0;
        const bool written = WriteFile(static_cast<HANDLE>(handle_), next, ask, &stored, nullptr) != 0;
        if (!written || stored == 0) {
            const DWORD code = written ? DWORD(ERROR_DISK_FULL) : GetLastError();
            throw EWriteError("Stream write error", DisplayPath(path_), SystemErrorText(static_cast<int>(code)));
        }
        next += stored;
        size -= stored;
    }
}

namespace {

// Memory that compares an old file with the new bytes, a piece at a time.
constexpr DWORD ComparePiece = DWORD(256) << 10;

}  // namespace

bool OutputFile::OldFileHolds(const void* data, std::size_t size) {
    // The size first, then the bytes, read through the handle held unshared
    // since the checks, so that nobody changes them meanwhile. A read that
    // fails counts as a difference.
    const HANDLE old = static_cast<HANDLE>(oldHandle_);
    LARGE_INTEGER oldSize{};
    if (old == INVALID_HANDLE_VALUE || handle_ != INVALID_HANDLE_VALUE || !GetFileSizeEx(old, &oldSize) ||
        std::uint64_t(oldSize.QuadPart) != size) {
        return false;
    }
    static thread_local std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[ComparePiece]);
    const auto* expected = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        at.Offset = DWORD(done);
        at.OffsetHigh = DWORD(std::uint64_t(done) >> 32);
        DWORD got = 0;
        const DWORD ask = DWORD(std::min<std::size_t>(ComparePiece, size - done));
        if (!ReadFile(old, piece.get(), ask, &got, &at) || got == 0 ||
            std::memcmp(piece.get(), expected + done, got) != 0) {
            return false;
        }
        done += got;
    }
    return true;
}

void OutputFile::WriteWhole(const void* data, std::size_t size) {
    unchanged_ = OldFileHolds(data, size);
    if (!unchanged_) WriteBlock(data, size);
}

void OutputFile::Commit() {
    if (unchanged_) {
        Discard();
        return;
    }
    if (handle_ == INVALID_HANDLE_VALUE) CreateNewFile();
    // Under the lock, the interrupt handler sees the new file either before it
    // is renamed (and removes it) or not at all.
    AcquireSRWLockExclusive(&fileBeingWrittenLock);
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = INVALID_HANDLE_VALUE;
    if (oldHandle_ != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(oldHandle_));
    oldHandle_ = INVALID_HANDLE_VALUE;
    const bool moved = MoveFileExW(temporary_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    const DWORD code = GetLastError();
    if (published_) fileBeingWritten = nullptr;
    published_ = false;
    ReleaseSRWLockExclusive(&fileBeingWrittenLock);
    if (!moved) {
        DeleteFileW(temporary_.c_str());
        temporary_.clear();
        throw EFCreateError("Cannot create file \"" + DisplayPath(path_) + "\". " +
                            SystemErrorText(static_cast<int>(code)));
    }
    temporary_.clear();
}

// Folders.

namespace {

// The lock file of the folder held, for the console's Ctrl+C handler.
std::wstring folderLockFile;

bool FolderMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY;
}

// This machine's mutex for the folder: one name for every spelling of it, its
// final path (links and junctions followed), upper-cased, hashed to fit a
// mutex's name. Null, with the reason in GetLastError, when none can be had.
HANDLE FolderMutex(const std::filesystem::path& folder) {
    std::wstring full(32768, L'\0');
    DWORD length = 0;
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        length = GetFinalPathNameByHandleW(handle, full.data(), DWORD(full.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        CloseHandle(handle);
    }
    if (length == 0 || length >= full.size()) {
        length = GetFullPathNameW(folder.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (length == 0 || length >= full.size()) return nullptr;
    }
    full.resize(length);
    while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    CharUpperBuffW(full.data(), DWORD(full.size()));
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
    for (wchar_t unit : full) {
        hash = (hash ^ std::uint16_t(unit)) * 1099511628211ull;
    }
    wchar_t digits[17];
    for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = L"0123456789ABCDEF"[hash & 15];
    digits[16] = L'\0';
    // Global: a run in another session (another user, a remote desktop) counts too.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Global\\Kestrune Lumaris Export " + std::wstring(digits)).c_str());
    if (mutex == nullptr) mutex = CreateMutexW(nullptr, FALSE, (L"Kestrune Lumaris Export " + std::wstring(digits)).c_str());
    return mutex;
}

}  // namespace

ExportFolderLock::ExportFolderLock(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;

    // The lock file first: a byte-range lock on a hidden file in the folder,
    // which a share carries to the other machines and which a POSIX run's
    // fcntl lock on the same file meets. Shared for everything but the lock,
    // so that others may open it to try theirs.
    lockFile_ = (folder / FolderLockFileName).native();
    DWORD lockCode = 0;
    HANDLE file = CreateFileW(lockFile_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        lockCode = GetLastError();
    } else {
        OVERLAPPED at{};
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            lockCode = GetLastError();
            CloseHandle(file);
            if (lockCode == ERROR_LOCK_VIOLATION) {
                throw Exception(FolderInUseMessage(folder));
            }
        } else {
            lockHandle_ = file;
            AcquireSRWLockExclusive(&fileBeingWrittenLock);
            folderLockFile = lockFile_;
            ReleaseSRWLockExclusive(&fileBeingWrittenLock);
        }
    }

    // Then this machine's mutex: where the lock file cannot be made (a folder
    // the run may not write), it holds alone; runs that hold either meet.
    HANDLE mutex = FolderMutex(folder);
    const DWORD mutexCode = mutex == nullptr ? GetLastError() : 0;
    if (mutex != nullptr) {
        const DWORD wait = WaitForSingleObject(mutex, 0);
        if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
            CloseHandle(mutex);
            Release();
            throw Exception(FolderInUseMessage(folder));
        }
        mutex_ = mutex;
    }
    if (lockHandle_ == INVALID_HANDLE_VALUE && mutex_ == nullptr) {
        if (FolderMissing(lockCode)) return;
        throw Exception("Cannot convert into folder \"" + DisplayPath(folder) + "\". " +
                        SystemErrorText(static_cast<int>(lockCode != 0 ? lockCode : mutexCode)));
    }
    RemoveUnfinishedFiles(folder, lockHandle_ != INVALID_HANDLE_VALUE);
}

ExportFolderLock::~ExportFolderLock() {
    Release();
}

void ExportFolderLock::Release() noexcept {
    if (lockHandle_ != INVALID_HANDLE_VALUE) {
        // Removed once the last opener lets it go; the lock goes with the handle.
        FILE_DISPOSITION_INFO remove{TRUE};
        SetFileInformationByHandle(static_cast<HANDLE>(lockHandle_), FileDispositionInfo, &remove, sizeof remove);
        AcquireSRWLockExclusive(&fileBeingWrittenLock);
        folderLockFile.clear();
        ReleaseSRWLockExclusive(&fileBeingWrittenLock);
        CloseHandle(static_cast<HANDLE>(lockHandle_));
        lockHandle_ = INVALID_HANDLE_VALUE;
    }
    if (mutex_ != nullptr) {
        ReleaseMutex(static_cast<HANDLE>(mutex_));
        CloseHandle(static_cast<HANDLE>(mutex_));
        mutex_ = nullptr;
    }
}

// Interrupts.

namespace {

BOOL WINAPI EndOnConsoleEvent(DWORD) {
    // The lock is kept: no file is put in place after this.
    AcquireSRWLockExclusive(&fileBeingWrittenLock);
    if (fileBeingWritten != nullptr) DeleteFileW(fileBeingWritten);
    if (!folderLockFile.empty()) DeleteFileW(folderLockFile.c_str());
    return FALSE;  // the system's handler, next, ends the program as Ctrl+C does
}

}  // namespace

void InstallInterruptHandlers() {
    SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE);
}

}  // namespace lumaris
