// The few operating-system services the engine needs, behind one small
// interface so that the rest of the engine is the same on POSIX and Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// The elements to take when memory that serves one file after another must
// grow to hold needed: twice that, so that a somewhat larger file after it
// fits without new memory, but not past limit (the most the engine accepts),
// nor less than needed. The systems give the pages of memory taken only when
// they are first written, so what a file does not use takes no memory.
constexpr std::size_t GrownCapacity(std::size_t needed, std::size_t limit) {
    if (needed >= limit) return needed;
    return needed > limit / 2 ? limit : 2 * needed;
}

// Files larger than this are not read: a device or pipe that never ends, or a
// file no animation needs, would otherwise take all the memory there is.
constexpr std::uint64_t MaxInputFileSize = std::uint64_t(1) << 30;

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
// read), EReadError when reading fails midway.
// checkHead, when given, is called on the file's first bytes (HeadSize of them,
// or the whole file when it is shorter) before anything more is read or any
// memory taken for it: what it raises ends the read, so that a file of the
// wrong kind is refused at once, whatever its size.
constexpr std::size_t HeadSize = 16;
using HeadCheck = void (*)(const std::uint8_t* head, std::size_t size);
std::size_t ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                          std::size_t spareCapacity = 0, std::uint64_t maxSize = MaxInputFileSize,
                          HeadCheck checkHead = nullptr);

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

// A file written whole or not at all. The bytes go to a new file in the same
// folder, made at the first block written (or at Commit), which Commit puts
// in place of the final name once every byte is written; until then the final
// name keeps its old file, whole. Without Commit (a failed write, an error
// between blocks) the new file is removed and the old one stays as it was.
// The new file is shared with nobody while it is open.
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
    void CreateNewFile();
    bool OldFileHolds(const void* data, std::size_t size);
    void Discard() noexcept;

    // The final name and the new file's, as the system takes them: strings,
    // since nothing here needs a path's parts.
    std::filesystem::path::string_type path_;
    std::filesystem::path::string_type temporary_;
#ifdef _WIN32
    void* handle_;
    void* oldHandle_ = reinterpret_cast<void*>(-1);  // the file replaced, held unshared
#else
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
    void Release() noexcept;

    std::filesystem::path::string_type lockFile_;
#ifdef _WIN32
    void* mutex_ = nullptr;
    void* lockHandle_ = reinterpret_cast<void*>(-1);
#else
    int lockFd_ = -1;
    int folderFd_ = -1;
#endif
};

// The hidden file in an export folder that a run holds locked.
inline constexpr const char* FolderLockFileName = ".lumaris-export.lock";

// The message of the error above.
std::string FolderInUseMessage(const std::filesystem::path& folder);

// This machine's name as new files carry it: the host name, with every
// character but letters, digits, "-", "." and "_" made "_"; "unknown" when the
// system gives none.
std::string ThisMachineName();
// That name made from the system's host name; shared by both platforms.
std::string MachineNameFrom(std::string hostName);

// What the name of a new file an OutputFile made tells of its writer:
// ".<final>.lumaris-<machine>-<process>-<n>.tmp", where final is a run's file
// (12_3.bmp, liste.txt), machine is ThisMachineName() of the writer's, process
// its process id, with "w" in front for a Windows process (under Wine too, whose
// ids are not the host's), and n counts the process's files.
struct UnfinishedFile {
    std::string Machine;
    bool Windows = false;
    std::uint64_t Process = 0;
};
// Nothing when the name is not exactly such a name.
std::optional<UnfinishedFile> ParseUnfinishedFileName(std::string_view name);

// Whether this system's process of that id has ended (or never was).
bool ProcessHasEnded(std::uint64_t process);

// Removes from a folder the new files that a run ended by force (killed, a power
// cut) left behind, once the folder is held: a file of this machine and system
// when its process has ended, one of another machine (or the other system on
// this one) only when heldAcrossMachines, the folder's lock file being held.
// Everything else stays; errors are passed over.
void RemoveUnfinishedFiles(const std::filesystem::path& folder, bool heldAcrossMachines);

// For the programs' start-up: an interrupt (SIGINT, SIGTERM, SIGHUP; on Windows
// the console's Ctrl+C, Ctrl+Break and close) removes the file being written and
// then ends the program as the signal would, and a file-size limit ends a write
// with EWriteError instead of the program (SIGXFSZ ignored). Files already put
// in place stay.
void InstallInterruptHandlers();

}  // namespace lumaris
