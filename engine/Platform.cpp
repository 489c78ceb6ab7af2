// The parts of the platform layer that are the same everywhere.
#include "Platform.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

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

namespace {

// keepRoom: the vector will serve later files, so memory it takes has room for
// a larger one (GrownCapacity); otherwise it takes what this file needs.
std::size_t ReadInto(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::size_t spareCapacity,
                     std::uint64_t maxSize, bool keepRoom) {
    InputFile file(path, maxSize);
    // Read straight into the vector, in room for the size the file has now,
    // the spare room, and at least one byte more, where the file's end shows.
    // Elements the vector has already are overwritten as they are; memory too
    // small is let go before more is taken, its bytes not copied. A file that
    // grows while it is read gets more room.
    const std::size_t extra = std::max<std::size_t>(spareCapacity, 1);
    const std::size_t room = file.SizeWhenOpened() + extra;
    if (bytes.size() < room) {
        if (bytes.capacity() < room) {
            std::vector<std::uint8_t>().swap(bytes);
            // The most any file may need: maxSize, the byte past it and the spare room.
            const std::uint64_t most = std::min<std::uint64_t>(maxSize, bytes.max_size() - extra) + extra;
            bytes.reserve(keepRoom ? GrownCapacity(room, std::size_t(most)) : room);
        }
        bytes.resize(room);
    }
    std::size_t size = 0;
    for (;;) {
        if (size == bytes.size()) bytes.resize(size + (std::size_t(1) << 16));
        // A file that grows while it is read is read at most one byte past the
        // limit: enough to know that it holds more.
        const std::uint64_t ask = std::min<std::uint64_t>(maxSize + 1 - size, bytes.size() - size);
        const std::size_t got = file.ReadSome(bytes.data() + size, std::size_t(ask));
        if (got == 0) break;
        size += got;
        if (size > maxSize) RaiseFileTooLarge(path, maxSize);
    }
    if (bytes.size() < size + spareCapacity) bytes.resize(size + spareCapacity);
    return size;
}

}  // namespace

std::size_t ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                          std::size_t spareCapacity, std::uint64_t maxSize) {
    try {
        return ReadInto(path, bytes, spareCapacity, maxSize, true);
    } catch (...) {
        bytes.clear();
        throw;
    }
}

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t spareCapacity,
                                        std::uint64_t maxSize) {
    std::vector<std::uint8_t> bytes;
    bytes.resize(ReadInto(path, bytes, spareCapacity, maxSize, false));
    return bytes;
}

void RaiseFileTooLarge(const std::filesystem::path& path, std::uint64_t maxSize) {
    throw EFOpenError("Cannot open file \"" + DisplayPath(path) + "\". It holds more than " + std::to_string(maxSize) +
                      " bytes");
}

std::string FolderInUseMessage(const std::filesystem::path& folder) {
    return "Cannot convert into folder \"" + DisplayPath(folder) + "\". Another conversion is writing into it";
}

namespace {

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool IsUnfinishedFileName(const std::string& name) {
    // "." final "." digits "-" digits ".tmp"
    std::string_view rest(name);
    constexpr std::string_view Ending = ".tmp";
    if (rest.size() < 1 + Ending.size() || rest.front() != '.' || !rest.ends_with(Ending)) return false;
    rest = rest.substr(1, rest.size() - 1 - Ending.size());
    const std::size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos || !AllDigits(rest.substr(dash + 1))) return false;
    rest = rest.substr(0, dash);
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos || !AllDigits(rest.substr(dot + 1))) return false;
    const std::string_view final = rest.substr(0, dot);
    if (final == "liste.txt") return true;
    constexpr std::string_view Bmp = ".bmp";
    if (!final.ends_with(Bmp)) return false;
    const std::string_view stem = final.substr(0, final.size() - Bmp.size());
    const std::size_t underscore = stem.find('_');
    return underscore != std::string_view::npos && AllDigits(stem.substr(0, underscore)) &&
           AllDigits(stem.substr(underscore + 1));
}

void RemoveUnfinishedFiles(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> unfinished;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::u8string name = entry->path().filename().u8string();
        if (name.empty() || name.front() != u8'.') continue;  // the common case, decided without a copy
        if (IsUnfinishedFileName(std::string(name.begin(), name.end()))) unfinished.push_back(entry->path());
    }
    for (const std::filesystem::path& path : unfinished) std::filesystem::remove(path, error);
}

std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace lumaris
