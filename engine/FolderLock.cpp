// The folder lock: the parts that are the same on every system.
#include "FolderLock.h"

#include "Errors.h"
#include "SystemText.h"

namespace lumaris {

std::string FolderInUseMessage(const std::filesystem::path& folder) {
    return "Cannot convert into folder \"" + DisplayPath(folder) + "\". Another conversion is writing into it";
}

void ExportFolderLock::RaiseCannotHold(const std::filesystem::path& folder, int code) {
    throw Exception("Cannot convert into folder \"" + DisplayPath(folder) + "\". " + SystemErrorText(code));
}

namespace {

ExportFolderLock* folderHeld = nullptr;

}  // namespace

void ExportFolderLock::Register() noexcept {
    folderHeld = this;
}

void ExportFolderLock::Unregister() noexcept {
    if (folderHeld == this) folderHeld = nullptr;
}

void ConfirmFolderStillHeld() {
    if (folderHeld != nullptr) folderHeld->Confirm();
}

ExportFolderLock::~ExportFolderLock() {
    Release();
}

}  // namespace lumaris
