// The POSIX folder lock: an fcntl lock on the lock file and a flock on the
// folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Errors.h"
#include "FolderLock.h"
#include "Interrupts.h"
#include "UnfinishedFiles.h"

namespace lumaris {

namespace {

bool FolderMissing(int code) {
    return code == ENOENT || code == ENOTDIR;
}

// Whether the file open at fd is the one at name now.
bool IsTheFileAt(int fd, const char* name) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(name, &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// Whether the file at name is under another opener's fcntl lock: a lock
// file another run holds.
bool LockedByAnother(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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
    lockFile_ = (folder / FolderLockFileName).native();
    const int lockCode = LockTheLockFile(folder);
    if (lockFd_ >= 0) PublishFolderLockFile(lockFile_.c_str());
    const int folderCode = LockTheFolder(folder);
    if (lockFd_ < 0 && folderFd_ < 0) {
        // A folder that is not there (it could not be made, a file in its
        // place): the first write into it reports why.
        if (FolderMissing(lockCode) && FolderMissing(folderCode)) return;
        RaiseCannotHold(folder, lockCode != 0 && !FolderMissing(lockCode) ? lockCode : folderCode);
    }
    folder_ = folder;
    Register();
    RemoveUnfinishedFiles(folder, lockFd_ >= 0);
}

void ExportFolderLock::Confirm() {
    if (lockFd_ < 0 || IsTheFileAt(lockFd_, lockFile_.c_str())) return;
    struct stat named {};
    if (::lstat(lockFile_.c_str(), &named) != 0 && errno == ENOENT) {
        // Removed: the lock is taken again on a new file at the name.
        PublishFolderLockFile(nullptr);
        ::close(lockFd_);
        lockFd_ = -1;
        LockTheLockFile(folder_);
        if (lockFd_ >= 0) PublishFolderLockFile(lockFile_.c_str());
    } else if (LockedByAnother(lockFile_.c_str())) {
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
        const int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                              0666);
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
        if (IsTheFileAt(fd, lockFile_.c_str())) {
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
    folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
        if (IsTheFileAt(lockFd_, lockFile_.c_str())) ::unlink(lockFile_.c_str());
        PublishFolderLockFile(nullptr);
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
}

}  // namespace lumaris
