// Folders: whether a path is one, making one with its parents, reading the
// names in one and removing a file from one; and the form of a path the
// system's file calls take at any length. Each system's part lies in FoldersPosix.cpp and FoldersWin32.cpp.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace lumaris {

// The path as the system's file calls take it. On Windows a path of
// LongPathFrom characters or more is made absolute and given the \\?\ form
// (\\?\UNC\server\share\... for a network path), which those calls take past
// MAX_PATH whatever the system's long-path setting; a shorter path, one in
// that form already, and every path on POSIX stay as they are.
std::filesystem::path SystemPath(const std::filesystem::path& path);
// MAX_PATH less the 12 characters a folder's name must leave for a file's
// 8.3 name in it: the shortest path CreateDirectoryW refuses.
constexpr std::size_t LongPathFrom = 260 - 12;

// Whether a folder, or a link to one, is at the path; false when that cannot be told.
bool IsFolder(const std::filesystem::path& path);

// Makes the folder and its missing parents; an error when it is still not a
// folder afterwards.
std::error_code MakeFolders(const std::filesystem::path& folder);

struct FolderEntry {
    std::filesystem::path Path;  // the folder's path joined with the entry's name
    bool IsFolder = false;       // a folder, or a link to one
    bool IsRegularFile = false;  // a regular file, or a link to one
    bool IsLink = false;         // a symbolic link, whatever it points to
};

// The entries of a folder, "." and ".." left out, in the system's order; an
// entry whose kind cannot be told is neither folder nor file. Raises
// Exception ("Cannot read folder "%s". %s") when it cannot be read.
std::vector<FolderEntry> ReadFolder(const std::filesystem::path& folder);

// Removes the file at path (the link itself, for a link): none when it is
// gone, the system's error otherwise.
std::error_code RemoveFile(const std::filesystem::path& path);

}  // namespace lumaris
