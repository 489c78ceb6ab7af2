// The POSIX file writer: the old file judged through one descriptor, the new
// one exchanged with it.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FolderLock.h"
#include "InputFile.h"
#include "Interrupts.h"
#include "OutputFile.h"
#include "UnfinishedFiles.h"

namespace lumaris {

namespace {

// The permissions a new file gets (0666 less the umask), worked out once.
mode_t NewFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

// The run's user, read once.
uid_t EffectiveUser() {
    static const uid_t user = ::geteuid();
    return user;
}

// Whether another opener holds the file: a flock, an fcntl (lockf) lock on
// any part of it, or the file open for writing or appending. 0 when nobody
// does, else the errno to report. Checks that the system does not offer on
// this file (a lease on a file of another owner, on some network file
// systems) are passed over.
int HolderOf(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    query.l_len = 0;  // to the end, however far the file grows
    if (::fcntl(fd, F_OFD_GETLK, &query) == 0 && query.l_type != F_UNLCK) return EAGAIN;
    return OpenForWritingElsewhere(fd) ? EAGAIN : 0;
}

// Where the constructor looks for the old file: the folder (a handle, or
// AT_FDCWD), the name within it and the full name.
struct FinalName {
    int Folder;
    const std::string& Name;
    const std::string& Path;
};

// Whether the file found (old, its status), which the run cannot write,
// belongs to another user and lies in a folder of the run's own user, who
// may replace it.
bool AnotherUsersFileInOurFolder(const FinalName& at, const struct stat& old) {
    const std::size_t slash = at.Path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : at.Path.substr(0, slash);
    struct stat folderInfo {};
    const bool statted = at.Folder != AT_FDCWD ? ::fstat(at.Folder, &folderInfo) == 0
                                               : ::stat(folder.c_str(), &folderInfo) == 0;
    return S_ISREG(old.st_mode) && old.st_uid != ::geteuid() && statted && folderInfo.st_uid == ::geteuid();
}

// What is at the final name, as the constructor finds it.
struct OldFile {
    int Refused = 0;         // the errno that refuses it; 0: it may be replaced
    int Fd = -1;             // the regular file found, open for reading
    bool Named = false;      // something is at the name
    bool Writable = false;   // the run may write it
    bool KeepOwner = false;  // the new file takes its owner and permissions
    struct stat Status {};
};

// A name that leads to the file open at fd and to nothing else, where the
// system shows its descriptors as names (/proc).
std::string DescriptorName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Opens for reading the regular file found (an O_PATH descriptor): through
// its descriptor's name, so that what is read is what was found; where the
// system has no such names, by the final name, kept only while it is still
// the file found (another is as if the file had gone). *judged names the file
// for the checks that take a name, in *judgedFolder. -1, with errno, when it
// cannot be opened.
int OpenFoundFile(int found, const FinalName& at, const struct stat& status, std::string* judged,
                  int* judgedFolder) {
    *judged = DescriptorName(found);
    *judgedFolder = AT_FDCWD;
    const int fd = ::open(judged->c_str(), ReadFlags);
    if (fd >= 0 || errno != ENOENT) return fd;
    *judged = at.Name;
    *judgedFolder = at.Folder;
    const int byName = ::openat(at.Folder, at.Name.c_str(), ReadFlags | O_NOFOLLOW);
    if (byName < 0) return -1;
    struct stat now {};
    if (::fstat(byName, &now) == 0 && now.st_dev == status.st_dev && now.st_ino == status.st_ino) return byName;
    ::close(byName);
    errno = ENOENT;
    return -1;
}

// The checks of the regular file found: it can be opened (or is another
// user's in the run's folder, replaced unopened), can be written (or is such
// a file, replaced and never left alone), and nobody holds it.
void CheckFoundFile(int found, const FinalName& at, OldFile& old) {
    std::string judged;
    int judgedFolder = AT_FDCWD;
    old.Fd = OpenFoundFile(found, at, old.Status, &judged, &judgedFolder);
    if (old.Fd < 0) {
        const int code = errno;
        // Gone, or another file, since it was found: nothing to check.
        if (code == ENOENT || code == ELOOP) return;
        if (code == EACCES && AnotherUsersFileInOurFolder(at, old.Status)) {
            old.KeepOwner = true;
        } else {
            old.Refused = code;
        }
        return;
    }
    old.KeepOwner = true;
    // Where the permissions let the run write it: root may write any file
    // but an immutable one (or one on a file system mounted read-only).
    if (::faccessat(judgedFolder, judged.c_str(), W_OK, AT_EACCESS) == 0) {
        old.Writable = true;
    } else if (const int code = errno; !(code == EACCES && AnotherUsersFileInOurFolder(at, old.Status))) {
        old.Refused = code;
        return;
    }
    old.Refused = HolderOf(old.Fd);
}

// The name is looked up once, without following a link, and what it leads to
// judged on its descriptor: only a regular file is opened to be checked; a
// link, a pipe, a device or a socket at the name is replaced, and what lies
// behind it never opened.
OldFile FindOldFile(const FinalName& at) {
    OldFile old;
    const int found = ::openat(at.Folder, at.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (found < 0) {
        if (errno != ENOENT) old.Refused = errno;
        return old;
    }
    if (::fstat(found, &old.Status) != 0) {
        old.Refused = errno;
    } else if (S_ISDIR(old.Status.st_mode)) {
        old.Refused = EISDIR;
    } else {
        old.Named = true;
        if (S_ISREG(old.Status.st_mode)) CheckFoundFile(found, at, old);
    }
    ::close(found);
    return old;
}

// The folder the run holds where path lies in it, with the name within it;
// else AT_FDCWD and path itself.
int FolderOf(const std::string& path, std::string* name) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        if (const int held = HeldFolderHandle(path.substr(0, slash)); held >= 0) {
            *name = path.substr(slash + 1);
            return held;
        }
    }
    *name = path;
    return AT_FDCWD;
}

// Gives the file at to the extended attributes of the file at from, its ACL
// (system.posix_acl_access) among them, as a file emptied in place keeps
// them; one the new file has already as it is (a security label the system
// gave it) is left. 0, or the errno of one that cannot be set, so that the
// run says so rather than drop it. Nothing where from is not open or the
// file system keeps none.
int CopyExtendedAttributes(int from, int to) {
    if (from < 0) return 0;
    const ssize_t listed = ::flistxattr(from, nullptr, 0);
    if (listed <= 0) return 0;
    std::vector<char> names(std::size_t(listed) + 1, '\0');
    const ssize_t length = ::flistxattr(from, names.data(), names.size() - 1);
    if (length <= 0) return 0;
    std::vector<char> value;
    std::vector<char> present;
    for (const char* name = names.data(); name < names.data() + length; name += std::strlen(name) + 1) {
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        if (size < 0) continue;  // gone since it was listed
        value.resize(std::size_t(size));
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0) continue;
        present.resize(value.size());
        if (::fgetxattr(to, name, present.data(), present.size()) == got &&
            std::equal(value.begin(), value.begin() + got, present.begin())) {
            continue;
        }
        if (::fsetxattr(to, name, value.data(), std::size_t(got), 0) != 0) return errno;
    }
    return 0;
}

// Set once the kernel has said it has no renameat2: rename alone from then on.
std::atomic<bool> noExchange{false};

// Puts the new file at temporary in place of the file at path and removes
// the old one. Where something is at path, the two are exchanged and the old
// file, now under the new file's name, unlinked: ext4 starts writing a file's
// data at once when a rename replaces another, which an exchange does not.
// Where the system or the file system cannot exchange, or path has gone, a
// rename. 0, or the errno of the failure, both names then as they were.
int PutInPlace(int folder, const char* temporary, const char* path, bool oldName) {
    if (oldName && !noExchange.load(std::memory_order_relaxed)) {
        if (::renameat2(folder, temporary, folder, path, RENAME_EXCHANGE) == 0) {
            if (::unlinkat(folder, temporary, 0) == 0 || errno == ENOENT) return 0;
            // A folder put at the name meanwhile: it goes back, and the new file with it.
            const int code = errno;
            ::renameat2(folder, temporary, folder, path, RENAME_EXCHANGE);
            return code;
        }
        if (errno == ENOSYS) noExchange.store(true, std::memory_order_relaxed);
    }
    if (folder == AT_FDCWD) return ::rename(temporary, path) == 0 ? 0 : errno;
    return ::renameat(folder, temporary, folder, path) == 0 ? 0 : errno;
}

}  // namespace

OutputFile::OutputFile(std::filesystem::path::string_type path)
    : path_(std::move(path)), folder_(FolderOf(path_, &name_)) {
    // The file to be replaced: it must be a file that can be written and that
    // nobody holds. It stays open (and flocked) until it is replaced. A file
    // of another user's in the run's own folder (left by a run as root) is
    // replaced like any other: the folder's owner may, though the file cannot
    // be written or, perhaps, opened.
    const OldFile old = FindOldFile(FinalName{folder_, name_, path_});
    oldFd_ = old.Fd;
    if (old.Refused != 0) {
        Discard();
        RaiseCreateError(old.Refused);
    }
    oldName_ = old.Named;
    writable_ = old.Writable;
    // A file that is replaced keeps its permissions and, where the run may
    // give it away (root's), its owner and group, as a file emptied in place
    // would.
    keepOwner_ = old.KeepOwner;
    oldUser_ = old.Status.st_uid;
    oldGroup_ = old.Status.st_gid;
    oldMode_ = old.Status.st_mode & 07777;
}

bool OutputFile::NewFileOpen() const {
    return fd_ >= 0;
}

void OutputFile::CreateNewFile() {
    // The name is published before the file exists, so that an interrupt at
    // any moment from here on removes it.
    for (;;) {
        temporary_ = NewUnfinishedFileName(name_);
        publishedName_ = {folder_, temporary_.c_str()};
        published_ = PublishFileBeingWritten(&publishedName_);
        fd_ = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        const int code = errno;
        if (published_) WithdrawFileBeingWritten();
        published_ = false;
        // A file of that name left by an earlier process of the same id: take the next.
        if (code != EEXIST) {
            temporary_.clear();
            Discard();
            RaiseCreateError(code);
        }
    }
    if (keepOwner_) KeepTheOldFilesOwnerAndAttributes();
}

void OutputFile::KeepTheOldFilesOwnerAndAttributes() {
    // The owner first: a change of owner clears the set-id bits. Root gives
    // the file away; another user gives it the old file's group where that
    // is one of the user's groups.
    bool owned = false;
    if (EffectiveUser() == 0 && (oldUser_ != EffectiveUser() || oldGroup_ != ::getegid())) {
        owned = ::fchown(fd_, oldUser_, oldGroup_) == 0;
    } else if (EffectiveUser() != 0 && oldGroup_ != ::getegid()) {
        owned = ::fchown(fd_, uid_t(-1), oldGroup_) == 0;
    }
    if (owned || oldMode_ != NewFileMode()) ::fchmod(fd_, oldMode_);
    // Then the ACL, which sets the permissions' group part to its mask.
    if (const int code = CopyExtendedAttributes(oldFd_, fd_); code != 0) {
        Discard();
        RaiseCreateError(code);
    }
}

void OutputFile::Discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    // The name is taken back only once the file is gone, so that an interrupt
    // at any moment finds either the file or nothing left to remove.
    if (published_) WithdrawFileBeingWritten();
    published_ = false;
    temporary_.clear();
    if (oldFd_ >= 0) ::close(oldFd_);
    oldFd_ = -1;
}

std::size_t OutputFile::StoreSome(const char* data, std::size_t size) {
    for (;;) {
        const ssize_t stored = ::write(fd_, data, size);
        if (stored > 0) return std::size_t(stored);
        if (stored < 0 && errno == EINTR) continue;
        RaiseWriteError(stored < 0 ? errno : ENOSPC);
    }
}

std::optional<std::uint64_t> OutputFile::SizeOfOldFileToCompare() const {
    // Only a file the run may write is left alone: another user's file in the
    // run's folder is replaced, so that the folder's owner gets it back.
    struct stat now {};
    if (!writable_ || ::fstat(oldFd_, &now) != 0 || !S_ISREG(now.st_mode)) return std::nullopt;
    return std::uint64_t(now.st_size);
}

std::size_t OutputFile::ReadOldFile(std::uint64_t offset, std::uint8_t* into, std::size_t count) const {
    for (;;) {
        const ssize_t got = ::pread(oldFd_, into, count, off_t(offset));
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) return 0;
    }
}

void OutputFile::Commit() {
    if (unchanged_) {
        Discard();
        return;
    }
    ConfirmFolderStillHeldOrDiscard();
    if (fd_ < 0) CreateNewFile();
    const int fd = fd_;
    fd_ = -1;
    // A file system that stores data late (NFS) reports a failed write here.
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        Discard();
        RaiseWriteError(code);
    }
    if (const int code = PutInPlace(folder_, temporary_.c_str(), name_.c_str(), oldName_); code != 0) {
        Discard();
        RaiseCreateError(code);
    }
    // In place: nothing left to remove.
    if (published_) WithdrawFileBeingWritten();
    published_ = false;
    temporary_.clear();
    if (oldFd_ >= 0) ::close(oldFd_);
    oldFd_ = -1;
}

}  // namespace lumaris
