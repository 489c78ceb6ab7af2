// The 22 animation slots of a figure, in the order the batch visits them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

}  // namespace lumaris
