// Folders on POSIX, whose file calls take paths of any length.
#include "Folders.h"

#include "Errors.h"
#include "SystemText.h"

namespace lumaris {

// The folder calls go to std::filesystem through its error_code overloads, so a failure comes back
// as a value, and only ReadFolder turns one into an Exception.
std::filesystem::path SystemPath(const std::filesystem::path& path) {
    return path;
}

bool IsFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

std::error_code MakeFolders(const std::filesystem::path& folder) {
    std::error_code error;
    // The test follows links, so a link to a folder needs nothing made; otherwise
    // create_directories overwrites whatever error the test left.
    if (!std::filesystem::is_directory(folder, error)) std::filesystem::create_directories(folder, error);
    return error;
}

std::vector<FolderEntry> ReadFolder(const std::filesystem::path& folder) {
    std::vector<FolderEntry> entries;
    std::error_code error;
    // A failed open or increment also ends the loop, so error is declared outside it to tell that
    // from the last entry.
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Kept apart from error, so that a dangling link gives false kinds and the listing goes
        // on.
        std::error_code kindError;
        entries.push_back({entry->path(), entry->is_directory(kindError), entry->is_regular_file(kindError),
                           entry->is_symlink(kindError)});
    }
    if (error) throw Exception("Cannot read folder \"" + OneLine(DisplayPath(folder)) + "\". " + SystemErrorText(error.value()));
    return entries;
}

std::error_code RemoveFile(const std::filesystem::path& path) {
    std::error_code error;
    // A missing file makes remove return false with error clear, so it counts as removed.
    std::filesystem::remove(path, error);
    return error;
}

}  // namespace lumaris
