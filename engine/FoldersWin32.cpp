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
            entries.push_back({folder / name, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        } while (FindNextFileW(search, &found));
        error = GetLastError();
        FindClose(search);
    }
    // No entry at all is an empty folder; the end of the entries is no error.
    if (error != ERROR_SUCCESS && error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND) {
        throw Exception("Cannot read folder \"" + DisplayPath(folder) + "\". " + SystemErrorText(int(error)));
    }
    return entries;
}

}  // namespace lumaris
