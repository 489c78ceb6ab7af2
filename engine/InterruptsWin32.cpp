// The Windows console's Ctrl+C, Ctrl+Break and close: the handler, on a
// thread of its own, removes the published files and lets the system end the
// program.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "Interrupts.h"

namespace lumaris {

namespace {

// The names published; the lock keeps them and the renaming of a new file
// apart from the handler.
SRWLOCK publishedLock = SRWLOCK_INIT;
const wchar_t* fileBeingWritten = nullptr;
const wchar_t* folderLockFile = nullptr;

BOOL WINAPI EndOnConsoleEvent(DWORD) {
    // The lock is kept: no file is put in place after this.
    AcquireSRWLockExclusive(&publishedLock);
    if (fileBeingWritten != nullptr) DeleteFileW(fileBeingWritten);
    if (folderLockFile != nullptr) DeleteFileW(folderLockFile);
    return FALSE;  // the system's handler, next, ends the program as Ctrl+C does
}

}  // namespace

InterruptsHeldOff::InterruptsHeldOff() noexcept {
    AcquireSRWLockExclusive(&publishedLock);
}

InterruptsHeldOff::~InterruptsHeldOff() {
    ReleaseSRWLockExclusive(&publishedLock);
}

bool PublishFileBeingWritten(const wchar_t* name) noexcept {
    InterruptsHeldOff heldOff;
    if (fileBeingWritten != nullptr) return false;
    fileBeingWritten = name;
    return true;
}

void WithdrawFileBeingWrittenHeldOff() noexcept {
    fileBeingWritten = nullptr;
}

void WithdrawFileBeingWritten() noexcept {
    InterruptsHeldOff heldOff;
    WithdrawFileBeingWrittenHeldOff();
}

void PublishFolderLockFile(const wchar_t* name) noexcept {
    InterruptsHeldOff heldOff;
    folderLockFile = name;
}

void InstallInterruptHandlers() {
    SetConsoleCtrlHandler(EndOnConsoleEvent, TRUE);
}

}  // namespace lumaris
