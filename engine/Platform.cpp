// The parts of the platform layer that are the same everywhere.
#include "Platform.h"

#include <algorithm>
#include <new>
#include <charconv>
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

std::size_t ReadInto(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes, std::size_t spareCapacity,
                     std::uint64_t maxSize, HeadCheck checkHead) {
    InputFile file(path, maxSize);
    // The head is read and judged before the rest, and before memory is taken.
    std::uint8_t head[HeadSize];
    std::size_t headSize = 0;
    if (checkHead != nullptr) {
        while (headSize < HeadSize) {
            const std::size_t got = file.ReadSome(head + headSize, HeadSize - headSize);
            if (got == 0) break;
            headSize += got;
        }
        checkHead(head, headSize);
    }
    // Read straight into the vector, in room for the size the file has now,
    // the spare room, and at least one byte more, where the file's end shows.
    // Elements the vector has already are overwritten as they are; memory too
    // small is let go before more is taken, its bytes not copied, and memory
    // taken keeps room for a larger file after this one (GrownCapacity). A
    // file that grows while it is read gets more room.
    const std::size_t extra = std::max<std::size_t>(spareCapacity, 1);
    const std::size_t room = std::max(file.SizeWhenOpened(), headSize) + extra;
    if (bytes.size() < room) {
        if (bytes.capacity() < room) {
            std::vector<std::uint8_t>().swap(bytes);
            // The most any file may need: maxSize, the byte past it and the spare room.
            const std::uint64_t most = std::min<std::uint64_t>(maxSize, bytes.max_size() - extra) + extra;
            try {
                bytes.reserve(GrownCapacity(room, std::size_t(most)));
            } catch (const std::bad_alloc&) {
                // Less room, as much as the file needs, may still be had.
                try {
                    bytes.reserve(room);
                } catch (const std::bad_alloc&) {
                    throw EOutOfMemory("Not enough memory to read file \"" + DisplayPath(path) + "\" (" +
                                       std::to_string(file.SizeWhenOpened()) + " bytes)");
                }
            }
        }
        bytes.resize(room);
    }
    std::copy_n(head, headSize, bytes.begin());
    std::size_t size = headSize;
    if (size > maxSize) RaiseFileTooLarge(path, maxSize);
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
                          std::size_t spareCapacity, std::uint64_t maxSize, HeadCheck checkHead) {
    try {
        return ReadInto(path, bytes, spareCapacity, maxSize, checkHead);
    } catch (...) {
        bytes.clear();
        throw;
    }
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

// A run's own file: liste.txt or <digits>_<digits>.bmp.
bool IsRunsFileName(std::string_view name) {
    if (name == "liste.txt") return true;
    constexpr std::string_view Bmp = ".bmp";
    if (!name.ends_with(Bmp)) return false;
    const std::string_view stem = name.substr(0, name.size() - Bmp.size());
    const std::size_t underscore = stem.find('_');
    return underscore != std::string_view::npos && AllDigits(stem.substr(0, underscore)) &&
           AllDigits(stem.substr(underscore + 1));
}

bool IsMachineNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool SameMachineName(std::string_view a, std::string_view b) {
    // Host names ignore letter case, and Windows upper-cases them.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? char(x - 'A' + 'a') : x) == (y >= 'A' && y <= 'Z' ? char(y - 'A' + 'a') : y);
           });
}

#ifdef _WIN32
constexpr bool ThisSystemIsWindows = true;
#else
constexpr bool ThisSystemIsWindows = false;
#endif

}  // namespace

std::optional<UnfinishedFile> ParseUnfinishedFileName(std::string_view name) {
    // "." final ".lumaris-" machine "-" ["w"] digits "-" digits ".tmp"
    constexpr std::string_view Ending = ".tmp";
    constexpr std::string_view Mark = ".lumaris-";
    if (name.size() < 1 + Ending.size() || name.front() != '.' || !name.ends_with(Ending)) return std::nullopt;
    std::string_view rest = name.substr(1, name.size() - 1 - Ending.size());
    const std::size_t lastDash = rest.rfind('-');
    if (lastDash == std::string_view::npos || !AllDigits(rest.substr(lastDash + 1))) return std::nullopt;
    rest = rest.substr(0, lastDash);
    const std::size_t processDash = rest.rfind('-');
    if (processDash == std::string_view::npos) return std::nullopt;
    std::string_view process = rest.substr(processDash + 1);
    UnfinishedFile file;
    file.Windows = process.starts_with('w');
    if (file.Windows) process.remove_prefix(1);
    if (!AllDigits(process) || process.size() > 10) return std::nullopt;
    std::from_chars(process.data(), process.data() + process.size(), file.Process);
    rest = rest.substr(0, processDash);
    const std::size_t mark = rest.find(Mark);
    if (mark == std::string_view::npos || !IsRunsFileName(rest.substr(0, mark))) return std::nullopt;
    const std::string_view machine = rest.substr(mark + Mark.size());
    if (machine.empty() || !std::all_of(machine.begin(), machine.end(), IsMachineNameCharacter)) return std::nullopt;
    file.Machine = std::string(machine);
    return file;
}

void RemoveUnfinishedFiles(const std::filesystem::path& folder, bool heldAcrossMachines) {
    std::error_code error;
    const std::string machine = ThisMachineName();
    std::vector<std::filesystem::path> unfinished;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::u8string name = entry->path().filename().u8string();
        if (name.empty() || name.front() != u8'.') continue;  // the common case, decided without a copy
        const std::optional<UnfinishedFile> file =
            ParseUnfinishedFileName(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
        if (!file) continue;
        std::error_code kindError;
        if (!entry->is_regular_file(kindError) || entry->is_symlink(kindError)) continue;
        const bool thisMachine = file->Windows == ThisSystemIsWindows && SameMachineName(file->Machine, machine);
        if (thisMachine ? ProcessHasEnded(file->Process) : heldAcrossMachines) unfinished.push_back(entry->path());
    }
    for (const std::filesystem::path& path : unfinished) std::filesystem::remove(path, error);
}

std::string MachineNameFrom(std::string name) {
    for (char& c : name) {
        if (!IsMachineNameCharacter(c)) c = '_';
    }
    return name.empty() ? "unknown" : name;
}

std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace lumaris
