#include "FrameList.h"

#include "OutputFile.h"
#include "SystemText.h"

namespace lumaris {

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
