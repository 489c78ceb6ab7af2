// POSIX input files: refused when they are not regular files or are still
// being written.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Errors.h"
#include "InputFile.h"
#include "SystemText.h"

namespace lumaris {

namespace {

// The reason given for a GIF that another program has open for writing.
constexpr const char* WrittenElsewhereText = "Another program is writing it";

[[noreturn]] void RaiseOpenError(const std::filesystem::path& path, int code) {
    throw EFOpenError("Cannot open file \"" + OneLine(DisplayPath(path)) + "\". " + SystemErrorText(code));
}

[[noreturn]] void RaiseNotARegularFile(const std::filesystem::path& path, mode_t mode) {
    if (S_ISDIR(mode)) RaiseOpenError(path, EISDIR);
    const char* kind = S_ISFIFO(mode)                      ? "a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode)    ? "a device"
                       : S_ISSOCK(mode)                    ? "a socket"
                                                           : "a special file";
    throw EFOpenError("Cannot open file \"" + OneLine(DisplayPath(path)) + "\". It is " + kind + ", not a regular file");
}

}  // namespace

// Should a writer open the file in between, the lease's break is told with
// SIGURG, which is ignored unless handled, instead of SIGIO, which would end
// the program.
bool OpenForWritingElsewhere(int fd) {
    ::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    return errno == EAGAIN;
}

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
            throw EFOpenError("Cannot open file \"" + OneLine(DisplayPath(path)) + "\". " + WrittenElsewhereText);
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

}  // namespace lumaris
