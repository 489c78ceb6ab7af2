// Reading an input file whole: a regular file that nobody is writing, within
// a size limit, into memory that serves one file after another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace lumaris {

// Files larger than this are not read: a device or pipe that never ends, or a
// file no animation needs, would otherwise take all the memory there is.
constexpr std::uint64_t MaxInputFileSize = std::uint64_t(1) << 30;

// A check of a file's first bytes, made before anything more is read or any
// memory taken for it: Check is given Size of them (at most MaxHeadSize, or
// the whole file when it is shorter), and what it raises ends the read, so
// that a file of the wrong kind is refused at once, whatever its size.
struct HeadCheck {
    static constexpr std::size_t MaxHeadSize = 64;
    std::size_t Size = 0;
    void (*Check)(const std::uint8_t* head, std::size_t size) = nullptr;
};

// Reads a whole file into the start of bytes, returning the file's size.
// bytes grows when it has fewer than size + spareCapacity elements (room the
// caller appends to without the file's bytes being moved), and what it holds
// already is overwritten as it is, its elements past the file's bytes left as
// they were. A caller that reads one file after another into one vector takes
// new memory only for a larger file, and zeroes and copies none; that memory
// is then GrownCapacity's room, within maxSize. Empty when it raises.
// Raises EFOpenError ("Cannot open file "%s". %s") when the file cannot be
// opened for reading, is not a regular file (a folder, a pipe, a device, a
// socket: refused at once, without waiting for a writer or reading anything),
// is open for writing in another program (still being written: Windows
// refuses the sharing; POSIX asks for a read lease, and reads it where none
// can be had) or holds more than maxSize bytes (nothing past the limit is
// read), EReadError when reading fails midway, and what checkHead raises.
std::size_t ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                          std::size_t spareCapacity = 0, std::uint64_t maxSize = MaxInputFileSize,
                          HeadCheck checkHead = {});

// The error for a file that holds more than maxSize bytes.
[[noreturn]] void RaiseFileTooLarge(const std::filesystem::path& path, std::uint64_t maxSize);

// A file open for reading through the system's own calls, which ReadWholeFile
// reads into its vector. Opening raises as ReadWholeFile says: a file that
// cannot be opened, is not a regular file or is already larger than maxSize.
class InputFile {
public:
    InputFile(const std::filesystem::path& path, std::uint64_t maxSize);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The file's size when it was opened; it may change while it is read.
    std::size_t SizeWhenOpened() const { return sizeWhenOpened_; }
    // Reads up to count bytes into into: how many came, 0 at the file's end.
    // Raises EReadError ("Stream read error").
    std::size_t ReadSome(std::uint8_t* into, std::size_t count);

private:
#ifdef _WIN32
    void* handle_;
#else
    int fd_;
#endif
    std::size_t sizeWhenOpened_ = 0;
};

#ifndef _WIN32
// Whether another opener has the file open for writing, found by asking for a
// read lease, which the system refuses while anyone does; it is given back at
// once. Where no lease can be had (a file of another owner without
// CAP_LEASE, a file system without leases) the answer is no. The file writer
// asks it too, of the file it replaces.
bool OpenForWritingElsewhere(int fd);
#endif

}  // namespace lumaris
