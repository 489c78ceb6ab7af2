// The run's list of frame lines, saved as liste.txt.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lumaris {

class FrameList {
public:
    // Appends a line: ASCII, without a line break of its own.
    void Add(std::string_view line) {
        text_.append(line);
        text_.append(LineBreak);
    }
    // Appends whole lines that carry their CR LF already.
    void AddLines(std::string_view lines) { text_.append(lines); }
    // The file's text so far: every line followed by CR LF.
    std::string_view Text() const { return text_; }

    // Writes every line followed by CR LF, in one block, preceded by a UTF-8
    // byte-order mark only where the system's ANSI code page is UTF-8.
    void SaveToFile(const std::filesystem::path& path) const;
    void SaveToFile(const std::filesystem::path& path, bool byteOrderMark) const;

private:
    static constexpr std::string_view LineBreak = "\r\n";
    // The file's text as it stands: every line followed by its CR LF, so
    // that a line takes no memory of its own and saving copies nothing.
    std::string text_;
};

}  // namespace lumaris
