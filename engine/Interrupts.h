// Interrupts and signals: what the program does when it is told to end, and
// the files that the writers leave for it to remove.
#pragma once

#include <filesystem>

namespace lumaris {

// For the programs' start-up: an interrupt (on POSIX every signal that ends
// the program and can be caught: SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
// SIGALRM, SIGXCPU, the real-time ones and the rest, a crash's too where no
// other handler has it; on Windows the console's Ctrl+C, Ctrl+Break and
// close) removes the file being written and the folder's lock file and then
// ends the program as the signal would, and a file-size limit ends a write
// with EWriteError instead of the program (SIGXFSZ ignored). Files already put
// in place stay.
void InstallInterruptHandlers();

// For the file writer and the folder lock: the names an interrupt removes
// before the program ends. A name is the system's string, and stays valid for
// as long as it is published.
using SystemChar = std::filesystem::path::value_type;

#ifdef _WIN32
using PublishedName = wchar_t;
#else
// On POSIX a name within a folder held open (Folder, its descriptor; AT_FDCWD
// for a name of its own), so that a folder renamed meanwhile takes the name
// with it.
struct PublishedName {
    int Folder;
    const char* Name;
};
#endif

// The new file being written, published before it exists, so that an
// interrupt at any moment finds either the file or nothing to remove: one at
// a time; false, and nothing published, when one is already.
bool PublishFileBeingWritten(const PublishedName* name) noexcept;
// Takes it back, once the file is gone or in place.
void WithdrawFileBeingWritten() noexcept;

// The lock file of the folder held; nullptr once it is let go.
void PublishFolderLockFile(const PublishedName* name) noexcept;

#ifdef _WIN32
// For its life, keeps the console's handler, which runs on a thread of its
// own, away from the names published: a file put in place meanwhile is
// removed by it either before or not at all.
class InterruptsHeldOff {
public:
    InterruptsHeldOff() noexcept;
    ~InterruptsHeldOff();
    InterruptsHeldOff(const InterruptsHeldOff&) = delete;
    InterruptsHeldOff& operator=(const InterruptsHeldOff&) = delete;
};
// Takes the new file back, as above, while interrupts are held off.
void WithdrawFileBeingWrittenHeldOff() noexcept;
#endif

}  // namespace lumaris
