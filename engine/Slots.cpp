#include "Slots.h"

namespace lumaris {

const std::array<std::string_view, SlotCount> SlotLabels = {
    "Walk / Chůze",
    "Idle 1 / Stání na místě",
    "Die 1 / Umření",
    "Die 2 / Umření",
    "Attack 1 / Útok",
    "Attack 2 / Útok",
    "Attack 3 / Útok",
    "Attack Bow / Útok s lukem",
    "Attack Crossbow / Útok s kuší",
    "Attack Throw / Útok házení",
    "Get Hit / Dostat zásah",
    "Pillage / Loupení (braní ze země)",
    "Stomp / Dupání",
    "Cast 1 / Kouzlení",
    "Cast 2 / Kouzlení",
    "Block Right / Vyblokování zprava",
    "Block Left / Vyblokování zleva",
    "Idle 2 / Stání na místě",
    "Fidget / Vtrtění",
    "Fly / Létání",
    "TakeOff / Vzlétnutí",
    "GetHit In Air / Dostat zásah ve vzduchu",
};

std::string_view EnglishName(int slotIndex) {
    std::string_view label = SlotLabels.at(std::size_t(slotIndex));
    return label.substr(0, label.find(" / "));
}

}  // namespace lumaris
