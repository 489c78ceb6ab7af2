// One run at a time into an export folder, on this machine and across the
// machines and systems that share the folder.
#pragma once

#include <filesystem>
#include <string>

#include "Interrupts.h"

namespace lumaris {

// Holds a folder for the length of one run, so that a second run into the same
// folder fails at once, before it writes anything. Raises Exception ("Cannot
// convert into folder "%s". Another conversion is writing into it") when
// another run holds it. It takes two locks, each where it can: one on the
// hidden file FolderLockFileName in the folder (a byte-range lock, which
// network file systems carry between machines and systems; the file is
// removed when the run ends) and one for this machine on the folder itself
// (POSIX: a flock on it; Windows: a named mutex for its final path). A run
// goes on with either; where neither can be had it raises Exception ("Cannot
// convert into folder "%s". %s", the system's reason). A folder that is not
// there (it could not be made, a file in its place) is not held: the first
// write into it reports why. Other programs keep their access to the folder.
// A folder held is cleared of unfinished files that are surely dead
// (RemoveUnfinishedFiles).
class ExportFolderLock {
public:
    explicit ExportFolderLock(const std::filesystem::path& folder);
    ~ExportFolderLock();
    ExportFolderLock(const ExportFolderLock&) = delete;
    ExportFolderLock& operator=(const ExportFolderLock&) = delete;

private:
    friend void ConfirmFolderStillHeld();
#ifndef _WIN32
    friend int HeldFolderHandle(const std::string& folder);
    // The lock file as its calls take it: within the folder held open.
    int LockFileFolder() const;
    const char* LockFileName() const;
#endif
    static ExportFolderLock* held_;
    // What ConfirmFolderStillHeld does for this lock.
    void Confirm();
    // The lock whose folder the writers confirm: the last one made.
    void Register() noexcept;
    void Unregister() noexcept;
    // Each takes its lock where it can: 0, or the system's reason why not.
    // They raise when another run holds the folder.
    int LockTheLockFile(const std::filesystem::path& folder);
    int LockTheFolder(const std::filesystem::path& folder);
    [[noreturn]] static void RaiseCannotHold(const std::filesystem::path& folder, int code);
    void Release() noexcept;

    std::filesystem::path folder_;
    std::filesystem::path::string_type lockFile_;
#ifdef _WIN32
    void* mutex_ = nullptr;
    void* lockHandle_ = reinterpret_cast<void*>(-1);
#else
    int lockFd_ = -1;
    int folderFd_ = -1;
    int handle_ = -1;  // the folder, held open by its handle (O_PATH) for the run's files
    PublishedName lockName_{};
#endif
};

// For the file writer, before it puts a file in place: the folder this
// process holds (the last ExportFolderLock made) still has at its lock
// file's name the file its lock is on. Where that file was removed meanwhile
// (by a user, a clean-up), runs of the other system or of other machines
// could no longer see the lock: it is taken again on a new lock file. Raises
// Exception (FolderInUseMessage) where another run holds the lock file now at
// the name; a file of someone else's put there is left as it is.
void ConfirmFolderStillHeld();

#ifndef _WIN32
// For the file writer: the handle of the folder held (the last ExportFolderLock
// made) where folder names it, so that the run's files go into the folder it
// opened, wherever that is renamed to meanwhile; -1 for any other folder.
int HeldFolderHandle(const std::string& folder);
#endif

// The hidden file in an export folder that a run holds locked.
inline constexpr const char* FolderLockFileName = ".lumaris-export.lock";

// The message of the error above.
std::string FolderInUseMessage(const std::filesystem::path& folder);

}  // namespace lumaris
