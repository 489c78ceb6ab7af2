/*
 * Turns the paths of one drop into slot picks and lines of refusal, without touching the window. A
 * lone GIF dropped onto a row keeps that row. Everything else is gathered into one list, checked
 * by its first bytes, sorted by name into a bucket for each slot, and judged only then, since a
 * clash shows only once the whole drop has been seen.
 */
#include "FigureDrop.h"

#include <algorithm>
#include <array>
#include <exception>
#include <system_error>

#include "Folders.h"
#include "GifImage.h"
#include "Slots.h"
#include "SystemText.h"

namespace {

std::string NameOf(const std::filesystem::path& file) {
    return lumaris::DisplayPath(file.filename());
}

// A file named as a GIF whose first bytes are no GIF's (a PNG renamed, say)
// is refused, so that it never replaces a slot's pick; one that cannot be
// read goes on, and the run says why.
bool RefusedAsNoGif(const std::filesystem::path& file, std::vector<std::string>& refused) {
    if (lumaris::StartsAsGifFile(file)) return false;
    refused.push_back(NameOf(file) + ": not a GIF file");
    return true;
}

}  // namespace

bool DropCarriesGifs(const std::vector<std::filesystem::path>& dropped) {
    return std::any_of(dropped.begin(), dropped.end(), [](const std::filesystem::path& path) {
        return lumaris::IsFolder(path) || lumaris::IsGifFileName(NameOf(path));
    });
}

TDroppedFiles SortDroppedFiles(const std::vector<std::filesystem::path>& dropped, int ontoSlot) {
    TDroppedFiles sorted;
    // The row decides only for a single GIF: two files, or a folder, dropped onto row 3 are sorted
    // by name. The return also covers a refused file, so its name is not tried on another slot.
    if (ontoSlot >= 0 && dropped.size() == 1 && !lumaris::IsFolder(dropped.front()) &&
        lumaris::IsGifFileName(NameOf(dropped.front()))) {
        if (!RefusedAsNoGif(dropped.front(), sorted.Refused)) sorted.Picks.push_back({ontoSlot, dropped.front()});
        return sorted;
    }
    std::vector<std::filesystem::path> gifs;
    for (const std::filesystem::path& path : dropped) {
        if (!lumaris::IsFolder(path)) {
            if (lumaris::IsGifFileName(NameOf(path))) gifs.push_back(path);
            continue;
        }
        // Set before the folder is read, so it is true even for an empty or unreadable one; a
        // caller that empties slots on it has to check Picks as well.
        sorted.WholeFigure = true;
        try {
            const std::vector<std::filesystem::path> inFolder = lumaris::GifFilesInFolder(path);
            if (inFolder.empty()) sorted.Refused.push_back(lumaris::DisplayPath(path) + " holds no GIF files");
            gifs.insert(gifs.end(), inFolder.begin(), inFolder.end());
        } catch (const std::exception& error) {
            sorted.Refused.push_back(error.what());
        }
    }

    std::array<std::vector<std::filesystem::path>, lumaris::SlotCount> bySlot;
    for (const std::filesystem::path& gif : gifs) {
        if (RefusedAsNoGif(gif, sorted.Refused)) continue;
        const std::vector<int> slots = lumaris::SlotsNamedBy(NameOf(gif));
        if (slots.size() == 1) {
            bySlot[std::size_t(slots.front())].push_back(gif);
        } else {
            sorted.Refused.push_back(lumaris::RefusedFileName(NameOf(gif), slots));
        }
    }
    for (int slot = 0; slot < lumaris::SlotCount; ++slot) {
        const std::vector<std::filesystem::path>& files = bySlot[std::size_t(slot)];
        if (files.size() == 1) sorted.Picks.push_back({slot, files.front()});
        // Files that share a slot are all refused in one line, none being preferred. A path that
        // arrives twice, on its own and through its folder, counts as two.
        if (files.size() > 1) {
            std::vector<std::string> names;
            for (const std::filesystem::path& file : files) names.push_back(NameOf(file));
            sorted.Refused.push_back(lumaris::FilesForOneSlot(names, slot));
        }
    }
    return sorted;
}

std::string RefusedDropText(const std::vector<std::string>& refused) {
    std::string text = "These dropped files were not picked:";
    for (const std::string& line : refused) text += "\n" + line;
    return text;
}
