// Unfinished files: reading their names and sweeping them, the same on
// every system.
#include "UnfinishedFiles.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "Errors.h"
#include "Folders.h"

namespace lumaris {

namespace {

bool AllDigits(std::string_view text) {
    // Empty text is refused, so "_3.bmp" does not pass as a run's file.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A run's own file: liste.txt or <digits>_<digits>.bmp.
bool IsRunsFileName(std::string_view name) {
    if (name == "liste.txt") return true;
    constexpr std::string_view Bmp = ".bmp";
    if (!name.ends_with(Bmp)) return false;
    const std::string_view stem = name.substr(0, name.size() - Bmp.size());
    // Splits at the first underscore; a second one, as in "1_2_3.bmp", lands in the right part and
    // fails AllDigits.
    const std::size_t underscore = stem.find('_');
    return underscore != std::string_view::npos && AllDigits(stem.substr(0, underscore)) &&
           AllDigits(stem.substr(underscore + 1));
}

bool IsMachineNameCharacter(char c) {
    // ASCII ranges keep the answer independent of the locale. "-" is allowed, which is why
    // ParseUnfinishedFileName takes the numbers off from the right.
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

std::string MachineNameFrom(std::string name) {
    for (char& c : name) {
        // Works byte by byte, so a character of several bytes becomes several underscores.
        if (!IsMachineNameCharacter(c)) c = '_';
    }
    return name.empty() ? "unknown" : name;
}

std::optional<UnfinishedFile> ParseUnfinishedFileName(std::string_view name) {
    // "." final ".lumaris-" machine "-" ["w"] digits "-" digits ".tmp"
    constexpr std::string_view Ending = ".tmp";
    constexpr std::string_view Mark = ".lumaris-";
    // The size check makes the leading "." and the one in ".tmp" two different characters, and
    // keeps the length below from wrapping.
    if (name.size() < 1 + Ending.size() || name.front() != '.' || !name.ends_with(Ending)) return std::nullopt;
    // For ".12_3.bmp.lumaris-my-pc-w840-7.tmp" this leaves "12_3.bmp.lumaris-my-pc-w840-7".
    // Cutting at the last dash twice takes off "7" and then "w840", so the dash in "my-pc" does no
    // harm.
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
    // Ten digits always fit in 64 bits, so the result of from_chars needs no check.
    if (!AllDigits(process) || process.size() > 10) return std::nullopt;
    std::from_chars(process.data(), process.data() + process.size(), file.Process);
    rest = rest.substr(0, processDash);
    // The first mark is the right one: a run's file name cannot contain it, but a machine name
    // could.
    const std::size_t mark = rest.find(Mark);
    if (mark == std::string_view::npos || !IsRunsFileName(rest.substr(0, mark))) return std::nullopt;
    const std::string_view machine = rest.substr(mark + Mark.size());
    if (machine.empty() || !std::all_of(machine.begin(), machine.end(), IsMachineNameCharacter)) return std::nullopt;
    file.Machine = std::string(machine);
    return file;
}

void RemoveUnfinishedFiles(const std::filesystem::path& folder, bool heldAcrossMachines) {
    std::vector<FolderEntry> entries;
    try {
        // The folder is listed in full before anything is removed.
        entries = ReadFolder(folder);
    } catch (const Exception&) {
        return;  // errors are passed over
    }
    const std::string machine = ThisMachineName();
    std::vector<std::filesystem::path> unfinished;
    for (const FolderEntry& entry : entries) {
        const std::u8string name = entry.Path.filename().u8string();
        if (name.empty() || name.front() != u8'.') continue;  // the common case, decided without a copy
        // Views the UTF-8 bytes as char without copying; name outlives the view, and the result
        // holds its own string.
        const std::optional<UnfinishedFile> file =
            ParseUnfinishedFileName(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
        // A folder or link is left alone even when its name fits.
        if (!file || !entry.IsRegularFile || entry.IsLink) continue;
        // Both must match, since a Windows process under Wine can share the host's name but not
        // its process ids.
        const bool thisMachine = file->Windows == ThisSystemIsWindows && SameMachineName(file->Machine, machine);
        // ProcessHasEnded is asked only about this machine's ids; another machine's number could
        // belong to an unrelated process here, so the held lock decides instead.
        if (thisMachine ? ProcessHasEnded(file->Process) : heldAcrossMachines) unfinished.push_back(entry.Path);
    }
    for (const std::filesystem::path& path : unfinished) RemoveFile(path);
}

}  // namespace lumaris
