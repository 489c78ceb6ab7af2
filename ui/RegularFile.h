// Which of the user's files the window layer opens to read (a list to count,
// a GIF to preview): only regular files, links followed, since opening a
// named pipe or a device could wait for ever.
#pragma once

#include <filesystem>

inline bool MayOpenToRead(const std::filesystem::file_status& status) {
    return std::filesystem::is_regular_file(status);
}
