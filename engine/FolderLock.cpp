// The folder lock: the parts that are the same on every system.
#include "FolderLock.h"

#include "Errors.h"
#include "SystemText.h"

namespace lumaris {

std::string FolderInUseMessage(const std::filesystem::path& folder) {
    return "Cannot convert into folder \"" + OneLine(DisplayPath(folder)) + "\". Another conversion is writing into it";
}

// code is an errno value on POSIX and a GetLastError value on Windows.
void ExportFolderLock::RaiseCannotHold(const std::filesystem::path& folder, int code) {
    throw Exception("Cannot convert into folder \"" + OneLine(DisplayPath(folder)) + "\". " + SystemErrorText(code));
}

ExportFolderLock* ExportFolderLock::held_ = nullptr;

void ExportFolderLock::Register() noexcept {
    held_ = this;
}

// Release calls this even for a lock that never registered, so another lock's registration must
// stay: with A made, then B, releasing A leaves held_ at B.
void ExportFolderLock::Unregister() noexcept {
    if (held_ == this) held_ = nullptr;
}

void ConfirmFolderStillHeld() {
    if (ExportFolderLock::held_ != nullptr) ExportFolderLock::held_->Confirm();
}

// Also runs after a constructor that returned holding nothing; Release skips what is not held.
ExportFolderLock::~ExportFolderLock() {
    Release();
}

}  // namespace lumaris
