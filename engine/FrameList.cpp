/*
 * Cuts the one text buffer back into lines on request, and saves it as it stands, the caller or
 * the system's code page deciding on the mark.
 */
#include "FrameList.h"

#include "Platform.h"

namespace lumaris {

std::vector<std::string> FrameList::Lines() const {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text_.size();) {
        // Add ends every line with the break, so one is always found: "a\r\n\r\n" gives "a", then
        // an empty line at 3, and stops at 5.
        const std::size_t end = text_.find(LineBreak, start);
        lines.push_back(text_.substr(start, end - start));
        start = end + LineBreak.size();
    }
    return lines;
}

void FrameList::SaveToFile(const std::filesystem::path& path) const {
    SaveToFile(path, ListNeedsByteOrderMark(AnsiCodePage()));
}

void FrameList::SaveToFile(const std::filesystem::path& path, bool byteOrderMark) const {
    // Every line is ASCII, so its bytes are the same in any ANSI code page.
    OutputFile file(path);
    if (byteOrderMark) {
        // Joined in a copy so that mark and text still go out in a single write.
        const std::string marked = "\xEF\xBB\xBF" + text_;
        file.WriteWhole(marked.data(), marked.size());
    } else {
        file.WriteWhole(text_.data(), text_.size());
    }
    file.Commit();
}

}  // namespace lumaris
