// The parts of the platform layer that are the same everywhere.
#include "Platform.h"

#include "Errors.h"

namespace lumaris {

std::string TrimSystemErrorText(std::string text) {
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

std::string DisplayPath(const std::filesystem::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

void RaiseFileTooLarge(const std::filesystem::path& path, std::uint64_t maxSize) {
    throw EFOpenError("Cannot open file \"" + DisplayPath(path) + "\". It holds more than " + std::to_string(maxSize) +
                      " bytes");
}

std::string FolderInUseMessage(const std::filesystem::path& folder) {
    return "Cannot convert into folder \"" + DisplayPath(folder) + "\". Another conversion is writing into it";
}

std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace lumaris
