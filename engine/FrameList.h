// The run's list of frame lines, saved as liste.txt.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lumaris {

class FrameList {
public:
    void Add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& Lines() const { return lines_; }

    // Writes every line followed by CR LF, in one block, preceded by a UTF-8
    // byte-order mark only where the system's ANSI code page is UTF-8.
    void SaveToFile(const std::filesystem::path& path) const;
    void SaveToFile(const std::filesystem::path& path, bool byteOrderMark) const;

private:
    std::vector<std::string> lines_;
};

}  // namespace lumaris
