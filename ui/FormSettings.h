// What the window remembers between starts, the same for the Qt and the Win32
// window: the 22 picks, the "Remove transparency" box and the export folder,
// as the text of a small INI file. Each toolkit only says where the file lies.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Slots.h"

struct TFormSettings {
    // A picked slot's path (UTF-8); empty for a slot that shows its label.
    std::array<std::string, lumaris::SlotCount> Picks;
    bool RemoveTransparency = true;
    // The folder chosen for the runs (UTF-8); empty for Export beside the program.
    std::string ExportFolder;

    bool operator==(const TFormSettings&) const = default;
};

// The file's text: a [Lumaris Convertor] section with RemoveTransparency,
// ExportFolder and Slot1 to Slot22, one key a line, lines ending in LF. A
// value's backslashes, line feeds and carriage returns are written as \\, \n
// and \r, so that every path is one line and reads back as it was.
std::string FormatSettings(const TFormSettings& settings);

// The settings a text holds; none when it makes no sense: not UTF-8, a line
// that is neither a section, a comment (";" or "#"), blank nor key=value, one
// of the keys twice, RemoveTransparency other than true or false, an escape
// other than the three above, a control character, or a pick or folder that
// is not an absolute path in plain form (no "." or ".." among its parts), which
// would name another place from another working folder or hide where the runs
// write. Keys and sections it does not know are passed over; a key it knows
// that is missing keeps its default.
std::optional<TFormSettings> ParseSettings(std::string_view text);

// The settings in the file: the defaults (every slot unpicked, the box
// ticked, Export beside the program) when there is no file, it cannot be
// read, is larger than MaxSettingsFileSize or makes no sense.
constexpr std::size_t MaxSettingsFileSize = 64 * 1024;
TFormSettings ReadSettings(const std::filesystem::path& file);

// Writes the file whole, making its folder first when it is missing. Raises
// the engine's file errors when it cannot; the old file then stays as it was.
void WriteSettings(const std::filesystem::path& file, const TFormSettings& settings);
