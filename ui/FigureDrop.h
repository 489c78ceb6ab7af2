// A drop of several GIF files or a folder onto the window, shared by the Qt
// and the Win32 window: each GIF goes to the slot its name names, and the
// files that cannot go anywhere are listed for one box.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct TDropPick {
    int SlotIndex;
    std::filesystem::path File;
};

struct TDroppedFiles {
    std::vector<TDropPick> Picks;      // in slot order
    std::vector<std::string> Refused;  // a line for each file or folder not picked, saying why
    // A folder was dropped: it stands for the whole figure, so the slots it
    // does not pick are to be emptied.
    bool WholeFigure = false;
};

// Whether a drop of these paths picks anything by name: it carries a GIF file
// (".gif" in any letter case) or a folder.
bool DropCarriesGifs(const std::vector<std::filesystem::path>& dropped);

// Sorts the dropped paths into slots. One GIF file dropped onto a slot's row
// (ontoSlot; -1 for anywhere else) goes to that slot whatever its name.
// Otherwise each GIF goes to the slot its name names: a folder stands for its
// GIF files (not its subfolders), and files other than GIFs are left out, as
// in a folder. A GIF whose first bytes carry no GIF signature, a GIF whose
// name names no slot or several, two GIFs for one slot, and a folder without
// GIFs or one that cannot be read are refused; the rest are picked.
TDroppedFiles SortDroppedFiles(const std::vector<std::filesystem::path>& dropped, int ontoSlot = -1);

// The box's text for the refused lines.
std::string RefusedDropText(const std::vector<std::string>& refused);
