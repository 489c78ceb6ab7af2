// The 22 animation slots of a figure, in the order the batch visits them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumaris {

constexpr int SlotCount = 22;

// A slot edit showing exactly its label means nothing is picked for the slot.
// UTF-8; every accented letter is one precomposed character.
extern const std::array<std::string_view, SlotCount> SlotLabels;

// The colours a slot's edit takes: its designed colour while idle, yellow
// while its GIF is converted, lime once the run has passed it.
enum class SlotColor { clSilver, clWindow, clYellow, clLime };

// Each slot writes this many output indices, one for each pass over its GIF.
constexpr int OutputsPerSlot = 5;

// Slot index is order - 1 (0 to 21).
constexpr std::uint8_t SlotBase(int slotIndex) {
    return std::uint8_t(OutputsPerSlot * slotIndex);
}

// The output index of the last pass of the last slot: the progress bar's end.
constexpr int LastOutputIndex = SlotBase(SlotCount - 1) + OutputsPerSlot - 1;
static_assert(LastOutputIndex == 109);

constexpr SlotColor DesignedColor(int slotIndex) {
    return slotIndex < 3 ? SlotColor::clSilver : SlotColor::clWindow;
}

// The English half of a label: the text before " / ".
std::string_view EnglishName(int slotIndex);

// The Czech half of a label: the text after " / ".
std::string_view CzechName(int slotIndex);

// GIF files named after their animations pick their slots by name. A name is
// compared without letter case, the Czech accents (á č ď é ě í ň ó ř š ť ú ů
// ý ž), blanks and the marks _ - . ( ): "Idle_1", "idle 1" and "IDLE-1" are
// all idle1, "Létání" is letani.

// The slots a file's name names (UTF-8, without its folder; a trailing ".gif"
// in any letter case is left out): the one slot whose English half, order
// (leading zeros allowed) or Czech half it is; every slot that shares a Czech
// half it is; none for any other name.
std::vector<int> SlotsNamedBy(std::string_view fileName);

// The slot whose whole label the text is, compared as SlotsNamedBy compares
// names ("Walk / Chůze", "walk / chuze", "Walk/Chůze"); -1 for none. A file's
// name cannot hold the label's slash: only SLOT in SLOT=FILE may be one.
int SlotLabelled(std::string_view text);

// The names that pick a slot as SlotsNamedBy compares them: the English half,
// then the Czech half when no other slot has it ("walk", "chuze"; "attack1"
// alone). The slot's order picks it too.
std::vector<std::string> SlotNames(int slotIndex);

// Whether a file's name ends in ".gif", in any letter case.
bool IsGifFileName(std::string_view fileName);

// The GIF files a folder stands for: those of its files whose names end in
// ".gif", in any letter case, in the order of their names; not its subfolders
// nor what they hold. Raises Exception ("Cannot read folder "%s". %s") when
// the folder cannot be listed.
std::vector<std::filesystem::path> GifFilesInFolder(const std::filesystem::path& folder);

// Slots' orders as a text: "5", "14 and 15", "5, 6 and 7".
std::string SlotOrders(const std::vector<int>& slotIndices);
// Slots' orders as ranges, for many slots: "2-22", "1, 3-5, 9", in table order.
std::string SlotRanges(const std::vector<int>& slotIndices);
// Slots' English names: "Walk", "Walk and Die 1", "Walk, Idle 1 and Die 1".
std::string EnglishNames(const std::vector<int>& slotIndices);

// Why a file whose name does not pick one slot (slots as SlotsNamedBy gave
// them) is refused, in one line that starts with the file as given:
// "unknown.gif names no slot", "útok.gif: slots 5, 6 and 7 are all "Útok";
// name the file attack1.gif, attack2.gif or attack3.gif".
std::string RefusedFileName(std::string_view file, const std::vector<int>& slots);

// Why several files named for one slot are all refused: "a.gif and b.gif are
// both for slot 1 (Walk)", "a.gif, b.gif and c.gif are all for slot 1 (Walk)".
std::string FilesForOneSlot(const std::vector<std::string>& files, int slotIndex);

}  // namespace lumaris
