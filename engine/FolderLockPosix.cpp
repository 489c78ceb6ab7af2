// The POSIX folder lock: an fcntl lock on the lock file and a flock on the
// folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "Errors.h"
#include "FolderLock.h"
#include "Interrupts.h"
#include "UnfinishedFiles.h"

namespace lumaris {

namespace {

bool FolderMissing(int code) {
    return code == ENOENT || code == ENOTDIR;
}

// Whether the file open at fd is the one at name in folder now.
bool IsTheFileAt(int fd, int folder, const char* name) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Without a trailing separator, so that two spellings of one folder compare equal.
std::string_view WithoutTrailingSlashes(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return folder;
}

// Whether the file at name is under another opener's fcntl lock: a lock
// file another run holds.
bool LockedByAnother(int folder, const char* name) {
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

}  // namespace

ExportFolderLock::ExportFolderLock(const std::filesystem::path& folder) {
    // The folder is held open for the run: its lock file and the run's files
    // are made, replaced and removed in the folder opened, so that one
    // renamed meanwhile takes them with it.
    lockFile_ = (folder / FolderLockFileName).native();
    handle_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    lockName_ = {LockFileFolder(), LockFileName()};
    const int lockCode = LockTheLockFile(folder);
    if (lockFd_ >= 0) PublishFolderLockFile(&lockName_);
    const int folderCode = LockTheFolder(folder);
    if (lockFd_ < 0 && folderFd_ < 0) {
        // A folder that is not there (it could not be made, a file in its
        // place): the first write into it reports why.
        const int code = lockCode != 0 && !FolderMissing(lockCode) ? lockCode : folderCode;
        Release();
        if (FolderMissing(lockCode) && FolderMissing(folderCode)) return;
        RaiseCannotHold(folder, code);
    }
    folder_ = folder;
    Register();
    RemoveUnfinishedFiles(folder, lockFd_ >= 0);
}

int ExportFolderLock::LockFileFolder() const {
    return handle_ >= 0 ? handle_ : AT_FDCWD;
}

const char* ExportFolderLock::LockFileName() const {
    return handle_ >= 0 ? FolderLockFileName : lockFile_.c_str();
}

int HeldFolderHandle(const std::string& folder) {
    const ExportFolderLock* held = ExportFolderLock::held_;
    if (held == nullptr || held->handle_ < 0) return -1;
    return WithoutTrailingSlashes(held->folder_.native()) == WithoutTrailingSlashes(folder) ? held->handle_ : -1;
}

void ExportFolderLock::Confirm() {
    if (lockFd_ < 0 || IsTheFileAt(lockFd_, LockFileFolder(), LockFileName())) return;
    struct stat named {};
    if (::fstatat(LockFileFolder(), LockFileName(), &named, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        // Removed: the lock is taken again on a new file at the name.
        PublishFolderLockFile(nullptr);
        ::close(lockFd_);
        lockFd_ = -1;
        LockTheLockFile(folder_);
        if (lockFd_ >= 0) PublishFolderLockFile(&lockName_);
    } else if (LockedByAnother(LockFileFolder(), LockFileName())) {
        throw Exception(FolderInUseMessage(folder_));
    }
}

int ExportFolderLock::LockTheLockFile(const std::filesystem::path& folder) {
    // An fcntl lock on a file in the folder, which a network file system
    // (NFS, SMB) carries to the other machines and which a Windows program's
    // LockFileEx on the same file meets. The lock is taken on the file the
    // name leads to: a run that ends removes it while it holds it, so a file
    // locked after its name was taken away is let go and the name opened again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = ::openat(LockFileFolder(), LockFileName(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) return errno;
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EAGAIN || code == EACCES) throw Exception(FolderInUseMessage(folder));
            return code;
        }
        if (IsTheFileAt(fd, LockFileFolder(), LockFileName())) {
            lockFd_ = fd;
            return 0;
        }
        ::close(fd);
    }
    return 0;
}

int ExportFolderLock::LockTheFolder(const std::filesystem::path& folder) {
    // A flock on the folder itself, for this machine: where the lock file
    // cannot be made (a folder the run may read but not write), this one
    // holds; and runs that hold either meet each other.
    folderFd_ = handle_ >= 0 ? ::openat(handle_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) return errno;
    if (::flock(folderFd_, LOCK_EX | LOCK_NB) == 0) return 0;
    const int code = errno;
    ::close(folderFd_);
    folderFd_ = -1;
    if (code == EWOULDBLOCK) {
        Release();
        throw Exception(FolderInUseMessage(folder));
    }
    return code;
}

void ExportFolderLock::Release() noexcept {
    Unregister();
    if (lockFd_ >= 0) {
        // Removed while still held, so that a run that opened it meanwhile
        // finds its name gone and opens it anew; only while it is still the
        // file at the name, so that a file put there since stays.
        if (IsTheFileAt(lockFd_, LockFileFolder(), LockFileName())) ::unlinkat(LockFileFolder(), LockFileName(), 0);
        PublishFolderLockFile(nullptr);
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

}  // namespace lumaris
