// The file writer: a file written whole or not at all, in place of the old
// one only when that one may be replaced, and the old one left as it is when
// it holds the bytes already.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Interrupts.h"

namespace lumaris {

// A file written whole or not at all. The bytes go to a new file in the same
// folder, made at the first block written (or at Commit), which Commit puts
// in place of the final name once every byte is written; until then the final
// name keeps its old file, whole. Without Commit (a failed write, an error
// between blocks) the new file is removed and the old one stays as it was.
// The new file is shared with nobody while it is open. An interrupt removes
// it (InstallInterruptHandlers).
class OutputFile {
public:
    // Raises EFCreateError ("Cannot create file "%s". %s", with the final name)
    // before any byte is written when the old file cannot be replaced: a
    // folder in its place, a missing folder on the path, a read-only file, or
    // one that another program holds (on Windows: open at all; on POSIX: under
    // a flock or fcntl lock, or open for writing); the same error comes from
    // the first block or Commit when the new file cannot be made. The name is
    // taken as the system's string, which a path converts to, so that a caller
    // that makes names as strings builds no path for them.
    explicit OutputFile(std::filesystem::path::string_type path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the block whole, retrying the rest after a short write for as long
    // as each attempt stores something. Raises EWriteError ("Stream write error").
    void WriteBlock(const void* data, std::size_t size);

    // The file's whole content, instead of blocks: when the old file is a
    // regular file that holds exactly these bytes, nothing is written and
    // Commit leaves it as it is, its times included, so that tools that go by
    // them see it unchanged; otherwise as WriteBlock. A file that cannot be
    // replaced has failed already, whatever it holds.
    void WriteWhole(const void* data, std::size_t size);

    // Closes the new file and puts it in place of the old. Raises EWriteError
    // when closing reports a failed write, EFCreateError when the old file
    // cannot be replaced after all; either way the new file is removed.
    void Commit();

private:
    // Written once over the system's calls below.
    bool OldFileHolds(const void* data, std::size_t size);
    [[noreturn]] void RaiseCreateError(int code) const;
    [[noreturn]] void RaiseWriteError(int code) const;
    // Before a file is put in place: the run still holds its folder
    // (ConfirmFolderStillHeld); the new file is removed where it raises.
    void ConfirmFolderStillHeldOrDiscard();

    // The system's part.
    bool NewFileOpen() const;
    void CreateNewFile();
    // Stores the start of the block: how much, at least one byte, or raises.
    std::size_t StoreSome(const char* data, std::size_t size);
    // The old file's size where it may be left as it is, as the file is now.
    std::optional<std::uint64_t> SizeOfOldFileToCompare() const;
    // Reads the old file at offset: how many bytes came; 0 at its end or when reading fails.
    std::size_t ReadOldFile(std::uint64_t offset, std::uint8_t* into, std::size_t count) const;
    void Discard() noexcept;
#ifndef _WIN32
    // The new file takes the old one's owner, group, permissions and
    // extended attributes; raises when an attribute cannot be kept.
    void KeepTheOldFilesOwnerAndAttributes();
#endif

    // The final name and the new file's, as the system takes them: strings,
    // since nothing here needs a path's parts.
    std::filesystem::path::string_type path_;
    std::filesystem::path::string_type temporary_;
#ifdef _WIN32
    std::filesystem::path::string_type systemPath_;  // path_ in the form the system's calls take (SystemPath)
    void* handle_;
    void* oldHandle_ = reinterpret_cast<void*>(-1);  // the file replaced, held unshared
#else
    // The folder held by the run (HeldFolderHandle) and the name within it,
    // or AT_FDCWD and the full name; temporary_ is a name in the same folder.
    std::string name_;
    int folder_;
    PublishedName publishedName_{};
    int fd_ = -1;
    int oldFd_ = -1;  // the file replaced, held so that its holders' locks can be seen
    bool oldName_ = false;    // something is at the final name: the new file is exchanged with it
    bool writable_ = false;   // the old file is open and the run may write it: it may be left alone
    bool keepOwner_ = false;  // the new file takes the old one's owner and permissions
    unsigned oldUser_ = 0;
    unsigned oldGroup_ = 0;
    unsigned oldMode_ = 0;
#endif
    bool unchanged_ = false;  // the old file holds the bytes already: nothing to put in place
    bool published_ = false;  // the new file's name is where an interrupt finds it
};

}  // namespace lumaris
