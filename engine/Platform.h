// The few operating-system services the engine needs, behind one small
// interface so that the rest of the engine is the same on POSIX and Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumaris {

// A path as the user reads it in a message: UTF-8, with the platform's separators.
std::string DisplayPath(const std::filesystem::path& path);

// A UTF-8 text (an edit's content, a command-line argument) as a path.
std::filesystem::path PathFromUtf8(const std::string& text);

// The system's description of an error code (errno on POSIX, GetLastError on
// Windows), without trailing blanks, line breaks and full stops.
std::string SystemErrorText(int code);

// The text above with those trailing characters removed; shared by both platforms.
std::string TrimSystemErrorText(std::string text);

// The full path of the running executable.
std::filesystem::path ExecutablePath();

// Whether liste.txt starts with a UTF-8 byte-order mark on a system whose
// ANSI code page is the given one: only where that code page is UTF-8.
bool ListNeedsByteOrderMark(unsigned ansiCodePage);

// The system's ANSI code page; 0 on systems that have none.
unsigned AnsiCodePage();

// Files larger than this are not read: a device or pipe that never ends, or a
// file no animation needs, would otherwise take all the memory there is.
constexpr std::uint64_t MaxInputFileSize = std::uint64_t(1) << 30;

// Reads a whole file, with room for spareCapacity more bytes so that the
// caller can append without the file's bytes being moved. Raises EFOpenError
// ("Cannot open file "%s". %s") when it cannot be opened for reading or holds
// more than maxSize bytes, EReadError when reading fails midway.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t spareCapacity = 0,
                                        std::uint64_t maxSize = MaxInputFileSize);

// The error for a file that holds more than maxSize bytes.
[[noreturn]] void RaiseFileTooLarge(const std::filesystem::path& path, std::uint64_t maxSize);

// A file opened for writing: created, or emptied when it exists, and shared
// with nobody while it is open. Closed by the destructor, also after a failed write.
class OutputFile {
public:
    // Raises EFCreateError ("Cannot create file "%s". %s"); an existing file
    // then keeps its content.
    explicit OutputFile(const std::filesystem::path& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the block whole, retrying the rest after a short write for as long
    // as each attempt stores something. Raises EWriteError ("Stream write error").
    void WriteBlock(const void* data, std::size_t size);

private:
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
};

}  // namespace lumaris
