/*
 * Matches file names and typed texts to animation slots, and builds the texts that messages show
 * about slots. Both sides of a match go through ComparedName, so a label half and a file name
 * agree once case, Czech accents and separators are gone. SlotsNamedBy relies on this to try a
 * name as an order, then an English half, then a Czech half. The compared halves are built once
 * from SlotLabels and shared. Indices inside the code start at 0, while the orders users read and
 * type start at 1.
 */
#include "Slots.h"

#include <algorithm>

#include "Errors.h"
#include "Folders.h"
#include "SystemText.h"

namespace lumaris {

// A label's position is its slot index. Every label must contain " / ", because EnglishName and
// CzechName split there without checking. Some Czech halves repeat on purpose of the lookup:
// "Útok" stands at indices 4, 5 and 6, so that name alone cannot pick one slot.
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
    // at() throws std::out_of_range for a bad index; a negative one becomes a huge size_t and is
    // caught too. The returned view points into a string literal, so it stays valid.
    std::string_view label = SlotLabels.at(std::size_t(slotIndex));
    return label.substr(0, label.find(" / "));
}

std::string_view CzechName(int slotIndex) {
    std::string_view label = SlotLabels.at(std::size_t(slotIndex));
    // The 3 skips the separator " / " itself.
    return label.substr(label.find(" / ") + 3);
}

namespace {

// The Czech accented letters, both cases, with the letter each is compared as.
struct AccentedLetter {
    // One UTF-16 unit is enough, since each listed letter lies below U+0800, which is also why it
    // takes two bytes in UTF-8.
    char16_t Code;
    char Plain;
};
// Both cases are listed because ComparedName lower-cases ASCII letters only.
constexpr AccentedLetter AccentedLetters[] = {
    {u'\u00E1', 'a'}, {u'\u00C1', 'a'}, {u'\u010D', 'c'}, {u'\u010C', 'c'}, {u'\u010F', 'd'}, {u'\u010E', 'd'},
    {u'\u00E9', 'e'}, {u'\u00C9', 'e'}, {u'\u011B', 'e'}, {u'\u011A', 'e'}, {u'\u00ED', 'i'}, {u'\u00CD', 'i'},
    {u'\u0148', 'n'}, {u'\u0147', 'n'}, {u'\u00F3', 'o'}, {u'\u00D3', 'o'}, {u'\u0159', 'r'}, {u'\u0158', 'r'},
    {u'\u0161', 's'}, {u'\u0160', 's'}, {u'\u0165', 't'}, {u'\u0164', 't'}, {u'\u00FA', 'u'}, {u'\u00DA', 'u'},
    {u'\u016F', 'u'}, {u'\u016E', 'u'}, {u'\u00FD', 'y'}, {u'\u00DD', 'y'}, {u'\u017E', 'z'}, {u'\u017D', 'z'},
};

bool IsIgnoredMark(char c) {
    // The slash is not among these marks, so a whole label keeps it: "Walk / Chůze" becomes
    // "walk/chuze".
    return c == ' ' || c == '_' || c == '-' || c == '.' || c == '(' || c == ')';
}

// A name as the rule compares it: ASCII letters in lower case, the Czech
// accented letters (two bytes each in UTF-8) as their plain letters, the
// ignored marks left out; every other byte stays, and so matches no name.
std::string ComparedName(std::string_view name) {
    std::string compared;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (IsIgnoredMark(c)) continue;
        if (c >= 'A' && c <= 'Z') {
            compared += char(c - 'A' + 'a');
            continue;
        }
        const auto lead = static_cast<unsigned char>(c);
        // A byte of the form 110xxxxx starts a two-byte sequence. The length check keeps a name
        // cut off after such a byte from being read past its end.
        if ((lead & 0xE0) == 0xC0 && i + 1 < name.size()) {
            const auto trail = static_cast<unsigned char>(name[i + 1]);
            // Joins five bits of the lead with six of the trail: "ů" is C5 AF, giving (5 << 6) |
            // 2F = 016F.
            const char16_t code = char16_t(((lead & 0x1F) << 6) | (trail & 0x3F));
            const auto* letter = std::find_if(std::begin(AccentedLetters), std::end(AccentedLetters),
                                              [code](const AccentedLetter& l) { return l.Code == code; });
            // The trail must have the form 10xxxxxx. The mask above drops its top bits, so without
            // this test C5 followed by a plain "/" (2F) would also count as "ů".
            if ((trail & 0xC0) == 0x80 && letter != std::end(AccentedLetters)) {
                compared += letter->Plain;
                // Steps over the trail byte, which the letter has already used up.
                ++i;
                continue;
            }
        }
        // For a two-byte character that is not in the table, this adds the lead, and the next
        // round adds the trail.
        compared += c;
    }
    return compared;
}

// The order a name of digits gives, leading zeros left out; 0 for none.
int OrderNamed(std::string_view compared) {
    // Marks are already gone here, so "1_2" arrives as "12" and counts as order 12.
    if (compared.empty() || compared.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    // For zeros only, find_first_not_of gives npos, and min turns that into the whole length:
    // "007" leaves "7", "000" leaves nothing.
    compared.remove_prefix(std::min(compared.find_first_not_of('0'), compared.size()));
    // Two digits are enough for SlotCount, and the limit keeps std::stoi from throwing on a long
    // number.
    if (compared.empty() || compared.size() > 2) return 0;
    const int order = std::stoi(std::string(compared));
    // An order above the last slot, such as 23, counts as no order.
    return order <= SlotCount ? order : 0;
}

// The halves of all labels as ComparedName gives them, indexed by slot.
struct ComparedHalves {
    std::array<std::string, SlotCount> English;
    std::array<std::string, SlotCount> Czech;
};

const ComparedHalves& SlotHalves() {
    // Built on the first call and then kept, so lookups do not compare the labels afresh; the
    // language makes this initialisation safe between threads.
    static const ComparedHalves halves = [] {
        ComparedHalves made;
        for (int slot = 0; slot < SlotCount; ++slot) {
            made.English[std::size_t(slot)] = ComparedName(EnglishName(slot));
            made.Czech[std::size_t(slot)] = ComparedName(CzechName(slot));
        }
        return made;
    }();
    return halves;
}

// "a", "a or b", "a, b or c".
std::string Listed(const std::vector<std::string>& items, std::string_view lastJoin) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // lastJoin goes before the last item only, so two items get no comma and a single item
        // gets no join at all.
        if (i > 0) text += i + 1 == items.size() ? std::string(lastJoin) : std::string(", ");
        text += items[i];
    }
    return text;
}

}  // namespace

bool IsGifFileName(std::string_view fileName) {
    // Without this check the subtraction below would wrap around for a short name.
    if (fileName.size() < 4) return false;
    std::string extension(fileName.substr(fileName.size() - 4));
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return extension == ".gif";
}

std::vector<int> SlotsNamedBy(std::string_view fileName) {
    // The ending has to go before ComparedName drops the dot, or "walk.gif" would be compared as
    // "walkgif".
    if (IsGifFileName(fileName)) fileName.remove_suffix(4);
    const std::string compared = ComparedName(fileName);
    // A name made only of ignored marks, or just ".gif", ends here.
    if (compared.empty()) return {};
    // OrderNamed gives 0 for no order, which falls through to the names; "05.gif" gives order 5
    // and so index 4.
    if (const int order = OrderNamed(compared)) return {order - 1};
    const ComparedHalves& halves = SlotHalves();
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (halves.English[std::size_t(slot)] == compared) return {slot};
    }
    // All slots with the same Czech half are collected in ascending order: "utok" gives 4, 5 and
    // 6, while "chuze" gives only 0.
    std::vector<int> slots;
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (halves.Czech[std::size_t(slot)] == compared) slots.push_back(slot);
    }
    return slots;
}

int SlotLabelled(std::string_view text) {
    const std::string compared = ComparedName(text);
    for (int slot = 0; slot < SlotCount; ++slot) {
        // The whole label is compared, slash included, so "walk" alone does not match and gives
        // -1.
        if (ComparedName(SlotLabels[std::size_t(slot)]) == compared) return slot;
    }
    return -1;
}

std::vector<std::string> SlotNames(int slotIndex) {
    const ComparedHalves& halves = SlotHalves();
    // at() checks the index here, which lets the next line use it unchecked.
    std::vector<std::string> names = {halves.English.at(std::size_t(slotIndex))};
    const std::string& czech = halves.Czech[std::size_t(slotIndex)];
    // A count of 1 means that only this slot has the half. A shared one is left out, since
    // SlotsNamedBy would return several slots for it.
    if (std::count(halves.Czech.begin(), halves.Czech.end(), czech) == 1) names.push_back(czech);
    return names;
}

std::vector<std::filesystem::path> GifFilesInFolder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> gifs;
    for (const FolderEntry& entry : ReadFolder(folder)) {
        // An entry whose kind cannot be told is kept: reading it says what is wrong.
        if (IsGifFileName(DisplayPath(entry.Path.filename())) && !entry.IsFolder) gifs.push_back(entry.Path);
    }
    // Names sort as text, not as numbers, so "10.gif" comes before "2.gif".
    std::sort(gifs.begin(), gifs.end());
    return gifs;
}

std::string SlotOrders(const std::vector<int>& slotIndices) {
    std::vector<std::string> orders;
    for (int slot : slotIndices) orders.push_back(std::to_string(slot + 1));
    return Listed(orders, " and ");
}

std::string SlotRanges(const std::vector<int>& slotIndices) {
    // A sorted copy, because the runs below are found by comparing neighbours.
    std::vector<int> slots = slotIndices;
    std::sort(slots.begin(), slots.end());
    std::string text;
    for (std::size_t first = 0; first < slots.size();) {
        // Extends last while the next index is exactly one higher: indices 0, 2, 3, 4, 8 give "1,
        // 3-5, 9". A duplicate breaks a run and is written again.
        std::size_t last = first;
        while (last + 1 < slots.size() && slots[last + 1] == slots[last] + 1) ++last;
        if (!text.empty()) text += ", ";
        text += std::to_string(slots[first] + 1);
        if (last > first) {
            text += '-';
            text += std::to_string(slots[last] + 1);
        }
        first = last + 1;
    }
    return text;
}

std::string EnglishNames(const std::vector<int>& slotIndices) {
    std::vector<std::string> names;
    // Keeps the caller's order, unlike SlotRanges.
    for (int slot : slotIndices) names.emplace_back(EnglishName(slot));
    return Listed(names, " and ");
}

std::string RefusedFileName(std::string_view file, const std::vector<int>& slots) {
    // Must come first, as slots.front() below needs at least one slot.
    if (slots.empty()) return OneLine(file) + " names no slot";
    std::vector<std::string> names;
    // The suggested name is the compared English half, which SlotsNamedBy maps back to this one
    // slot.
    for (int slot : slots) names.push_back(SlotNames(slot).front() + ".gif");
    // Expects two or more slots that share a Czech half, so the first slot's half speaks for all
    // of them.
    return OneLine(file) + ": slots " + SlotOrders(slots) + (slots.size() == 2 ? " are both \"" : " are all \"") +
           std::string(CzechName(slots.front())) + "\"; name the file " + Listed(names, " or ");
}

std::string FilesForOneSlot(const std::vector<std::string>& files, int slotIndex) {
    std::vector<std::string> names;
    for (const std::string& file : files) names.push_back(OneLine(file));
    // Worded for two or more files; the slot is shown by its order, index + 1.
    return Listed(names, " and ") + (files.size() == 2 ? " are both" : " are all") + " for slot " +
           std::to_string(slotIndex + 1) + " (" + std::string(EnglishName(slotIndex)) + ")";
}

}  // namespace lumaris
