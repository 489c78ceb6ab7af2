// The Windows folder lock: LockFileEx on the lock file and a named mutex for
// the folder's final path.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>

#include "Errors.h"
#include "FolderLock.h"
#include "Folders.h"
#include "Interrupts.h"
#include "UnfinishedFiles.h"

namespace lumaris {

namespace {

bool FolderMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY;
}

// This machine's mutex for the folder: one name for every spelling of it, its
// final path (links and junctions followed), upper-cased, hashed to fit a
// mutex's name. Null, with the reason in GetLastError, when none can be had.
HANDLE FolderMutex(const std::filesystem::path& folder) {
    std::wstring full(32768, L'\0');
    DWORD length = 0;
    HANDLE handle = CreateFileW(SystemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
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

// Whether the file open at handle is the one at name now: the same volume
// and file index.
bool IsTheFileAt(HANDLE handle, const wchar_t* name) {
    HANDLE named = CreateFileW(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION held{};
    BY_HANDLE_FILE_INFORMATION now{};
    const bool same = GetFileInformationByHandle(handle, &held) && GetFileInformationByHandle(named, &now) &&
                      held.dwVolumeSerialNumber == now.dwVolumeSerialNumber &&
                      held.nFileIndexHigh == now.nFileIndexHigh && held.nFileIndexLow == now.nFileIndexLow;
    CloseHandle(named);
    return same;
}

// Whether the file at name is under another opener's byte-range lock: a
// lock file another run holds.
bool LockedByAnother(const wchar_t* name) {
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    OVERLAPPED at{};
    const bool locked = !LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) &&
                        GetLastError() == ERROR_LOCK_VIOLATION;
    CloseHandle(file);  // a lock had goes with the handle
    return locked;
}

}  // namespace

ExportFolderLock::ExportFolderLock(const std::filesystem::path& folder) {
    const DWORD attributes = GetFileAttributesW(SystemPath(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    // In the form the system's calls take at any length: the interrupt
    // handler removes it by this name too.
    lockFile_ = SystemPath(folder / FolderLockFileName).native();
    const int lockCode = LockTheLockFile(folder);
    const int mutexCode = LockTheFolder(folder);
    if (lockHandle_ == INVALID_HANDLE_VALUE && mutex_ == nullptr) {
        if (FolderMissing(DWORD(lockCode))) return;
        RaiseCannotHold(folder, lockCode != 0 ? lockCode : mutexCode);
    }
    folder_ = folder;
    Register();
    RemoveUnfinishedFiles(folder, lockHandle_ != INVALID_HANDLE_VALUE);
}

void ExportFolderLock::Confirm() {
    if (lockHandle_ == INVALID_HANDLE_VALUE || IsTheFileAt(static_cast<HANDLE>(lockHandle_), lockFile_.c_str())) {
        return;
    }
    if (GetFileAttributesW(lockFile_.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
        // Removed: the lock is taken again on a new file at the name.
        PublishFolderLockFile(nullptr);
        CloseHandle(static_cast<HANDLE>(lockHandle_));
        lockHandle_ = INVALID_HANDLE_VALUE;
        LockTheLockFile(folder_);
    } else if (LockedByAnother(lockFile_.c_str())) {
        throw Exception(FolderInUseMessage(folder_));
    }
}

int ExportFolderLock::LockTheLockFile(const std::filesystem::path& folder) {
    // A byte-range lock on a hidden file in the folder, which a share carries
    // to the other machines and which a POSIX run's fcntl lock on the same
    // file meets. Shared for everything but the lock, so that others may open
    // it to try theirs. The lock is taken on the file the name leads to, as a
    // POSIX run takes it: a run that ends removes the file while it holds it,
    // so a file locked after its name was taken away is let go and the name
    // opened again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        HANDLE file = CreateFileW(lockFile_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
        OVERLAPPED at{};
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            const DWORD code = GetLastError();
            CloseHandle(file);
            if (code == ERROR_LOCK_VIOLATION) throw Exception(FolderInUseMessage(folder));
            return static_cast<int>(code);
        }
        if (IsTheFileAt(file, lockFile_.c_str())) {
            lockHandle_ = file;
            PublishFolderLockFile(lockFile_.c_str());
            return 0;
        }
        CloseHandle(file);
    }
    return 0;
}

int ExportFolderLock::LockTheFolder(const std::filesystem::path& folder) {
    // This machine's mutex: where the lock file cannot be made (a folder the
    // run may not write), it holds alone; runs that hold either meet.
    HANDLE mutex = FolderMutex(folder);
    if (mutex == nullptr) return static_cast<int>(GetLastError());
    const DWORD wait = WaitForSingleObject(mutex, 0);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        CloseHandle(mutex);
        Release();
        throw Exception(FolderInUseMessage(folder));
    }
    mutex_ = mutex;
    return 0;
}

void ExportFolderLock::Release() noexcept {
    Unregister();
    if (lockHandle_ != INVALID_HANDLE_VALUE) {
        // Removed once the last opener lets it go: the file held, whatever is
        // at the name by then. The lock goes with the handle.
        FILE_DISPOSITION_INFO remove{TRUE};
        SetFileInformationByHandle(static_cast<HANDLE>(lockHandle_), FileDispositionInfo, &remove, sizeof remove);
        PublishFolderLockFile(nullptr);
        CloseHandle(static_cast<HANDLE>(lockHandle_));
        lockHandle_ = INVALID_HANDLE_VALUE;
    }
    if (mutex_ != nullptr) {
        ReleaseMutex(static_cast<HANDLE>(mutex_));
        CloseHandle(static_cast<HANDLE>(mutex_));
        mutex_ = nullptr;
    }
}

}  // namespace lumaris
