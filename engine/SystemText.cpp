// Paths and texts: the parts that are the same on every system.
#include "SystemText.h"

namespace lumaris {

std::string DisplayPath(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    // A std::u8string does not convert to std::string, so its bytes are copied unchanged.
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(const std::string& text) {
    // The char8_t text makes path read the bytes as UTF-8, not in the system's narrow encoding.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string TrimSystemErrorText(std::string text) {
    // "Access is denied.\r\n" becomes "Access is denied"; a text of only such characters becomes
    // empty.
    while (!text.empty()) {
        char last = text.back();
        if (last != ' ' && last != '\t' && last != '\r' && last != '\n' && last != '.') break;
        text.pop_back();
    }
    return text;
}

bool ListNeedsByteOrderMark(unsigned ansiCodePage) {
    constexpr unsigned Utf8CodePage = 65001;
    return ansiCodePage == Utf8CodePage;
}

}  // namespace lumaris
