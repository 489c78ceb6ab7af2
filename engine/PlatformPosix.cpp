// POSIX files, error texts and the executable's path.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

[[noreturn]] void RaiseOpenError(const std::filesystem::path& path, int code) {
    throw EFOpenError("Cannot open file \"" + DisplayPath(path) + "\". " + SystemErrorText(code));
}

}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t spareCapacity,
                                        std::uint64_t maxSize) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseOpenError(path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        RaiseOpenError(path, code);
    }
    if (S_ISREG(info.st_mode) && std::uint64_t(info.st_size) > maxSize) {
        ::close(fd);
        RaiseFileTooLarge(path, maxSize);
    }
    std::vector<std::uint8_t> bytes;
    if (S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size) + spareCapacity);
    std::uint8_t chunk[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            throw EReadError("Stream read error");
        }
        if (got == 0) break;
        if (bytes.size() + std::size_t(got) > maxSize) {
            ::close(fd);
            RaiseFileTooLarge(path, maxSize);
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return bytes;
}

OutputFile::OutputFile(const std::filesystem::path& path) {
    auto fail = [&](int code) {
        throw EFCreateError("Cannot create file \"" + DisplayPath(path) + "\". " + SystemErrorText(code));
    };
    // Opened without O_TRUNC: the file is emptied only once the exclusive lock
    // is ours, so a file that another writer holds keeps its content.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) fail(errno);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd_, 0) != 0) {
        int code = errno;
        ::close(fd_);
        fail(code);
    }
}

OutputFile::~OutputFile() {
    ::close(fd_);
}

void OutputFile::WriteBlock(const void* data, std::size_t size) {
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t stored = ::write(fd_, next, size);
        if (stored < 0 && errno == EINTR) continue;
        if (stored <= 0) throw EWriteError("Stream write error");
        next += stored;
        size -= static_cast<std::size_t>(stored);
    }
}

}  // namespace lumaris
