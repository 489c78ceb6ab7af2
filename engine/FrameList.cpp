#include "FrameList.h"

#include "Platform.h"

namespace lumaris {

void FrameList::SaveToFile(const std::filesystem::path& path) const {
    SaveToFile(path, ListNeedsByteOrderMark(AnsiCodePage()));
}

void FrameList::SaveToFile(const std::filesystem::path& path, bool byteOrderMark) const {
    // Every line is ASCII, so its bytes are the same in any ANSI code page.
    std::size_t length = 0;
    for (const std::string& line : lines_) length += line.size() + 2;
    std::string text;
    text.reserve(length);
    for (const std::string& line : lines_) {
        text += line;
        text += "\r\n";
    }

    OutputFile file(path);
    if (byteOrderMark) file.WriteBlock("\xEF\xBB\xBF", 3);
    file.WriteBlock(text.data(), text.size());
    file.Commit();
}

}  // namespace lumaris
