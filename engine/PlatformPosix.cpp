// POSIX files, error texts and the executable's path.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <memory>
#include <utility>

#include "Errors.h"
#include "Platform.h"

namespace lumaris {

std::string SystemErrorText(int code) {
    return TrimSystemErrorText(std::strerror(code));
}

std::filesystem::path ExecutablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path() / "lumaris";
    return path;
}

unsigned AnsiCodePage() {
    return 0;
}

namespace {

// The reason given for a GIF that another program has open for writing.
constexpr const char* WrittenElsewhereText = "Another program is writing it";

[[noreturn]] void RaiseOpenError(const std::filesystem::path& path, int code) {
    throw EFOpenError("Cannot open file \"" + DisplayPath(path) + "\". " + SystemErrorText(code));
}

// Whether another opener has the file open for writing, found by asking for a
// read lease, which the system refuses while anyone does; it is given back at
// once. Where no lease can be had (a file of another owner without
// CAP_LEASE, a file system without leases) the answer is no. Should a writer
// open the file in between, the lease's break is told with SIGURG, which is
// ignored unless handled, instead of SIGIO, which would end the program.
bool OpenForWritingElsewhere(int fd) {
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

[[noreturn]] void RaiseNotARegularFile(const std::filesystem::path& path, mode_t mode) {
    if (S_ISDIR(mode)) RaiseOpenError(path, EISDIR);
    const char* kind = S_ISFIFO(mode)                      ? "a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode)    ? "a device"
                       : S_ISSOCK(mode)                    ? "a socket"
                                                           : "a special file";
    throw EFOpenError("Cannot open file \"" + DisplayPath(path) + "\". It is " + kind + ", not a regular file");
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path, std::uint64_t maxSize) {
    // O_NONBLOCK: a named pipe opens without waiting for a writer, so that it
    // can be refused below instead of holding the run for ever.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        const int code = errno;
        struct stat info {};
        // A socket cannot be opened at all; say what it is rather than ENXIO's text.
        if (code == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            RaiseNotARegularFile(path, info.st_mode);
        }
        RaiseOpenError(path, code);
    }
    // A constructor that raises runs no destructor: the descriptor is closed here.
    try {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) RaiseOpenError(path, errno);
        if (!S_ISREG(info.st_mode)) RaiseNotARegularFile(path, info.st_mode);
        if (std::uint64_t(info.st_size) > maxSize) RaiseFileTooLarge(path, maxSize);
        // A file still being written (a download, an editor saving) would be
        // read in part.
        if (OpenForWritingElsewhere(fd_)) {
            throw EFOpenError("Cannot open file \"" + DisplayPath(path) + "\". " + WrittenElsewhereText);
        }
        sizeWhenOpened_ = static_cast<std::size_t>(info.st_size);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

InputFile::~InputFile() {
    ::close(fd_);
}

std::size_t InputFile::ReadSome(std::uint8_t* into, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd_, into, count);
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) throw EReadError("Stream read error");
    }
}

namespace {

// The name of the file being written, for the interrupt handler: it points
// into the OutputFile's own string for as long as the file may exist.
std::atomic<const char*> fileBeingWritten{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read by a signal handler");

// Numbers the new files of this process; the process id tells two programs apart.
std::atomic<unsigned> newFileCounter{0};

// Read once: a process forked later shares it, and O_EXCL below tells the two apart.
pid_t ProcessId() {
    static const pid_t id = ::getpid();
    return id;
}

// The permissions a new file gets (0666 less the umask), worked out once.
mode_t NewFileMode() {
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mode_t(0666 & ~mask);
    }();
    return mode;
}

}  // namespace

std::string ThisMachineName() {
    static const std::string name = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        return MachineNameFrom(host);
    }();
    return name;
}

bool ProcessHasEnded(std::uint64_t process) {
    // An id no process can have has no process; kill(0) and kill(-1) would
    // ask about groups.
    if (process == 0 || process > std::uint64_t(INT32_MAX)) return true;
    return ::kill(pid_t(process), 0) != 0 && errno == ESRCH;
}

namespace {

// The new file's name beside the final one: hidden, and naming the machine
// and the process that write it, so that two programs never choose the same
// name and a later run can tell whether its writer is gone.
std::string NewFileName(const std::string& full) {
    static const std::string mark = ".lumaris-" + ThisMachineName() + "-";
    const std::size_t slash = full.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Room for two numbers of up to 11 characters and the "-" between them.
    char number[24];
    char* end = std::to_chars(number, number + 11, ProcessId()).ptr;
    *end++ = '-';
    end = std::to_chars(end, end + 11, ++newFileCounter).ptr;
    std::string name;
    name.reserve(full.size() + 1 + mark.size() + std::size_t(end - number) + 4);
    name.append(full, 0, nameStart);
    name += '.';
    name.append(full, nameStart, std::string::npos);
    name += mark;
    name.append(number, end);
    name += ".tmp";
    return name;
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

// Whether the file at path, which the run cannot write, belongs to another
// user and lies in a folder of the run's own user, who may replace it; old
// receives its status.
bool AnotherUsersFileInOurFolder(const std::string& path, struct stat& old) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat folderInfo {};
    return ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && old.st_uid != ::geteuid() &&
           ::stat(folder.c_str(), &folderInfo) == 0 && folderInfo.st_uid == ::geteuid();
}

[[noreturn]] void RaiseCreateError(const std::string& path, int code) {
    throw EFCreateError("Cannot create file \"" + DisplayPath(path) + "\". " + SystemErrorText(code));
}

// Set once the kernel has said it has no renameat2: rename alone from then on.
std::atomic<bool> noExchange{false};

// Puts the new file at temporary in place of the file at path and removes
// the old one. Where something is at path, the two are exchanged and the old
// file, now under the new file's name, unlinked: ext4 starts writing a file's
// data at once when a rename replaces another, which an exchange does not.
// Where the system or the file system cannot exchange, or path has gone, a
// rename. 0, or the errno of the failure, both names then as they were.
int PutInPlace(const char* temporary, const char* path, bool oldName) {
    if (oldName && !noExchange.load(std::memory_order_relaxed)) {
        if (::renameat2(AT_FDCWD, temporary, AT_FDCWD, path, RENAME_EXCHANGE) == 0) {
            if (::unlink(temporary) == 0 || errno == ENOENT) return 0;
            // A folder put at the name meanwhile: it goes back, and the new file with it.
            const int code = errno;
            ::renameat2(AT_FDCWD, temporary, AT_FDCWD, path, RENAME_EXCHANGE);
            return code;
        }
        if (errno == ENOSYS) noExchange.store(true, std::memory_order_relaxed);
    }
    return ::rename(temporary, path) == 0 ? 0 : errno;
}

// Memory that compares an old file with the new bytes, a piece at a time.
constexpr std::size_t ComparePiece = std::size_t(256) << 10;

}  // namespace

OutputFile::OutputFile(std::filesystem::path::string_type path) : path_(std::move(path)) {
    auto fail = [&](int code) {
        Discard();
        RaiseCreateError(path_, code);
    };
    // The file to be replaced: it must be a file that can be written and that
    // nobody holds. It stays open (and flocked) until it is replaced. A file
    // of another user's in the run's own folder (left by a run as root) is
    // replaced like any other: the folder's owner may, though the file cannot
    // be written or, perhaps, opened.
    struct stat old {};
    bool replacing = false;
    static const uid_t user = ::geteuid();
    // Only a file is opened to be checked: a link, a pipe, a device or a
    // socket at the name is replaced, and what lies behind it never opened.
    if (::lstat(path_.c_str(), &old) != 0) {
        if (errno != ENOENT) fail(errno);
    } else if (S_ISDIR(old.st_mode)) {
        fail(EISDIR);
    } else {
        oldName_ = true;
        if (S_ISREG(old.st_mode)) {
            oldFd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        }
    }
    if (oldFd_ < 0) {
        const int code = S_ISREG(old.st_mode) ? errno : ENOENT;
        // Gone, or made a link, since it was looked at: nothing to check.
        const bool changed = code == ENOENT || code == ELOOP;
        if (!changed && !(code == EACCES && AnotherUsersFileInOurFolder(path_, old))) fail(code);
        replacing = code == EACCES;
    } else {
        if (::fstat(oldFd_, &old) != 0) fail(errno);
        if (S_ISDIR(old.st_mode)) fail(EISDIR);
        replacing = true;
        // Root may write any file; others only where the permissions let them.
        if (user != 0 && ::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) {
            const int code = errno;
            if (!(code == EACCES && AnotherUsersFileInOurFolder(path_, old))) fail(code);
        } else {
            writable_ = true;
        }
        if (const int code = HolderOf(oldFd_); code != 0) fail(code);
    }
    // A file that is replaced keeps its permissions and, where the run may
    // give it away (root's), its owner and group, as a file emptied in place
    // would.
    keepOwner_ = replacing;
    oldUser_ = old.st_uid;
    oldGroup_ = old.st_gid;
    oldMode_ = old.st_mode & 07777;
}

void OutputFile::CreateNewFile() {
    // The name is published before the file exists, so that an interrupt at
    // any moment from here on removes it.
    for (;;) {
        temporary_ = NewFileName(path_);
        const char* none = nullptr;
        published_ = fileBeingWritten.compare_exchange_strong(none, temporary_.c_str());
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        const int code = errno;
        if (published_) fileBeingWritten.store(nullptr);
        published_ = false;
        // A file of that name left by an earlier process of the same id: take the next.
        if (code != EEXIST) {
            temporary_.clear();
            Discard();
            RaiseCreateError(path_, code);
        }
    }
    // The owner first: a change of owner clears the set-id bits.
    if (keepOwner_) {
        static const uid_t user = ::geteuid();
        bool owned = false;
        if (user == 0 && (oldUser_ != user || oldGroup_ != ::getegid())) {
            owned = ::fchown(fd_, oldUser_, oldGroup_) == 0;
        }
        if (owned || oldMode_ != NewFileMode()) ::fchmod(fd_, oldMode_);
    }
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    // The name is taken back only once the file is gone, so that an interrupt
    // at any moment finds either the file or nothing left to remove.
    if (published_) fileBeingWritten.store(nullptr);
    published_ = false;
    temporary_.clear();
    if (oldFd_ >= 0) ::close(oldFd_);
    oldFd_ = -1;
}

void OutputFile::WriteBlock(const void* data, std::size_t size) {
    if (fd_ < 0) CreateNewFile();
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t stored = ::write(fd_, next, size);
        if (stored < 0 && errno == EINTR) continue;
        if (stored <= 0) {
            const int code = stored < 0 ? errno : ENOSPC;
            throw EWriteError("Stream write error", DisplayPath(path_), SystemErrorText(code));
        }
        next += stored;
        size -= static_cast<std::size_t>(stored);
    }
}

bool OutputFile::OldFileHolds(const void* data, std::size_t size) {
    // Only a file the run may write is left alone: another user's file in the
    // run's folder is replaced, so that the folder's owner gets it back.
    // The size first, as the file is now; then the bytes, read from the file
    // held open since its checks. A read that fails counts as a difference.
    struct stat now {};
    if (!writable_ || fd_ >= 0 || ::fstat(oldFd_, &now) != 0 || !S_ISREG(now.st_mode) ||
        std::uint64_t(now.st_size) != size) {
        return false;
    }
    static thread_local std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[ComparePiece]);
    const auto* expected = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(oldFd_, piece.get(), std::min(ComparePiece, size - done), off_t(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || std::memcmp(piece.get(), expected + done, std::size_t(got)) != 0) return false;
        done += std::size_t(got);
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
    if (fd_ < 0) CreateNewFile();
    const int fd = fd_;
    fd_ = -1;
    // A file system that stores data late (NFS) reports a failed write here.
    if (::close(fd) != 0 && errno != EINTR) {
        const int code = errno;
        Discard();
        throw EWriteError("Stream write error", DisplayPath(path_), SystemErrorText(code));
    }
    if (const int code = PutInPlace(temporary_.c_str(), path_.c_str(), oldName_); code != 0) {
        Discard();
        RaiseCreateError(path_, code);
    }
    // In place: nothing left to remove.
    if (published_) fileBeingWritten.store(nullptr);
    published_ = false;
    temporary_.clear();
    if (oldFd_ >= 0) ::close(oldFd_);
    oldFd_ = -1;
}

// Folders.

namespace {

// The lock file of the folder held, for the interrupt handler, as fileBeingWritten.
std::atomic<const char*> folderLockFile{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read by a signal handler");

bool FolderMissing(int code) {
    return code == ENOENT || code == ENOTDIR;
}

}  // namespace

ExportFolderLock::ExportFolderLock(const std::filesystem::path& folder) {
    // The lock file first: an fcntl lock on a file in the folder, which a
    // network file system (NFS, SMB) carries to the other machines and which a
    // Windows program's LockFileEx on the same file meets. The lock is taken
    // on the file the name leads to: a run that ends removes it while it holds
    // it, so a file locked after its name was taken away is let go and the
    // name opened again.
    lockFile_ = (folder / FolderLockFileName).native();
    int lockCode = 0;
    for (int attempt = 0; attempt < 16 && lockFd_ < 0 && lockCode == 0; ++attempt) {
        const int fd = ::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                              0666);
        if (fd < 0) {
            lockCode = errno;
            break;
        }
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EAGAIN || code == EACCES) throw Exception(FolderInUseMessage(folder));
            lockCode = code;
            break;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && ::lstat(lockFile_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            lockFd_ = fd;
        } else {
            ::close(fd);
        }
    }
    if (lockFd_ >= 0) folderLockFile.store(lockFile_.c_str());

    // Then a flock on the folder itself, for this machine: where the lock
    // file cannot be made (a folder the run may read but not write), this one
    // holds; and runs that hold either meet each other.
    int folderCode = 0;
    folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        folderCode = errno;
    } else if (::flock(folderFd_, LOCK_EX | LOCK_NB) != 0) {
        folderCode = errno;
        ::close(folderFd_);
        folderFd_ = -1;
        if (folderCode == EWOULDBLOCK) {
            Release();
            throw Exception(FolderInUseMessage(folder));
        }
    }

    if (lockFd_ < 0 && folderFd_ < 0) {
        // A folder that is not there (it could not be made, a file in its
        // place): the first write into it reports why.
        if (FolderMissing(lockCode) && FolderMissing(folderCode)) return;
        throw Exception("Cannot convert into folder \"" + DisplayPath(folder) + "\". " +
                        SystemErrorText(lockCode != 0 && !FolderMissing(lockCode) ? lockCode : folderCode));
    }
    RemoveUnfinishedFiles(folder, lockFd_ >= 0);
}

ExportFolderLock::~ExportFolderLock() {
    Release();
}

void ExportFolderLock::Release() noexcept {
    if (lockFd_ >= 0) {
        // Removed while still held, so that a run that opened it meanwhile
        // finds its name gone and opens it anew.
        ::unlink(lockFile_.c_str());
        folderLockFile.store(nullptr);
        ::close(lockFd_);
        lockFd_ = -1;
    }
    if (folderFd_ >= 0) ::close(folderFd_);
    folderFd_ = -1;
}

// Interrupts.

namespace {

extern "C" void EndOnInterrupt(int signal) {
    if (const char* name = fileBeingWritten.load()) ::unlink(name);
    if (const char* name = folderLockFile.load()) ::unlink(name);
    // Installed with SA_RESETHAND and SA_NODEFER: the signal's own action now ends the program.
    ::raise(signal);
}

}  // namespace

void InstallInterruptHandlers() {
    ::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = EndOnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // A signal ignored from the start (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace lumaris
