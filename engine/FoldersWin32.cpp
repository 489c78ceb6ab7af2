// Folders on Windows, through the system's wide calls on SystemPath's form:
// the C library's and std::filesystem's calls stop at MAX_PATH.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "Errors.h"
#include "Folders.h"
#include "SystemText.h"

namespace lumaris {

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* start) {
    return text.compare(0, wcslen(start), start) == 0;
}

std::error_code LastError() {
    return std::error_code(int(GetLastError()), std::system_category());
}

// A link's target, opened to be judged: its attributes, or none when it
// cannot be opened (a link that points nowhere).
DWORD TargetAttributes(const std::filesystem::path& link) {
    HANDLE target = CreateFileW(SystemPath(link).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) return INVALID_FILE_ATTRIBUTES;
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL known = GetFileInformationByHandle(target, &information);
    CloseHandle(target);
    return known ? information.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

FolderEntry EntryOf(std::filesystem::path path, const WIN32_FIND_DATAW& found) {
    FolderEntry entry{std::move(path)};
    DWORD attributes = found.dwFileAttributes;
    // A symbolic link is judged by what it points to, as on POSIX; another
    // reparse point (a deduplicated or cloud file, a junction) is what its
    // attributes say.
    entry.IsLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && found.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
    if (entry.IsLink) attributes = TargetAttributes(entry.Path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return entry;
    entry.IsFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.IsRegularFile = !entry.IsFolder && !(attributes & FILE_ATTRIBUTE_DEVICE);
    return entry;
}

}  // namespace

std::filesystem::path SystemPath(const std::filesystem::path& path) {
    const std::wstring& text = path.native();
    if (text.size() < LongPathFrom || StartsWith(text, L"\\\\?\\")) return path;
    // The full path, its "." and ".." resolved and its separators made
    // backslashes: the \\?\ form takes the name as it is.
    std::wstring full(text.size() + MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(text.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(text.c_str(), DWORD(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size()) return path;
    full.resize(length);
    if (StartsWith(full, L"\\\\")) return std::filesystem::path(L"\\\\?\\UNC\\" + full.substr(2));
    return std::filesystem::path(L"\\\\?\\" + full);
}

bool IsFolder(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::error_code MakeFolders(const std::filesystem::path& folder) {
    if (IsFolder(folder)) return {};
    const std::filesystem::path parent = folder.parent_path();
    // The root, or a path that names no parent: nothing more to make above.
    if (!parent.empty() && parent != folder && parent != folder.root_path()) {
        if (const std::error_code error = MakeFolders(parent)) return error;
    }
    if (CreateDirectoryW(SystemPath(folder).c_str(), nullptr) || IsFolder(folder)) return {};
    return LastError();
}

std::vector<FolderEntry> ReadFolder(const std::filesystem::path& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(SystemPath(folder / L"*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    DWORD error = search == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            entries.push_back(EntryOf(folder / name, found));
        } while (FindNextFileW(search, &found));
        error = GetLastError();
        FindClose(search);
    }
    // No entry at all is an empty folder; the end of the entries is no error.
    if (error != ERROR_SUCCESS && error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND) {
        throw Exception("Cannot read folder \"" + OneLine(DisplayPath(folder)) + "\". " + SystemErrorText(int(error)));
    }
    return entries;
}

std::error_code RemoveFile(const std::filesystem::path& path) {
    if (DeleteFileW(SystemPath(path).c_str())) return {};
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return std::error_code(int(error), std::system_category());
}

}  // namespace lumaris
